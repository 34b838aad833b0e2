#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "model/pinch_parameters.h"

namespace micropinch {

// The model's numerical error at a fitted setup: the setup run once more with every step
// cut into kStepErrorDivisor smaller ones (ModelCurrent::Run with a step divisor), and
// how much its current and its stop move. For the model's explicit step, whose error
// is in proportion to the step's length, the change is (1 - 1 / kStepErrorDivisor) of
// the whole error of the program's step. It is an uncertainty of the model itself, on
// top of the statistical ones of the fit, which come from the noise alone.

inline constexpr int kStepErrorDivisor = 10;

struct StepError {
  bool computed = false;  // both runs ran
  int divisor = kStepErrorDivisor;
  size_t points = 0;  // window points where both runs have a current
  double rmsCurrent = std::numeric_limits<double>::quiet_NaN();      // A, over those points
  double largestCurrent = std::numeric_limits<double>::quiet_NaN();  // A, the largest change
  double stopTime = std::numeric_limits<double>::quiet_NaN();        // us, finer minus program's
  double pinchTime = std::numeric_limits<double>::quiet_NaN();       // us, the least radius's
};

// The error of `setup` at the trace times (s) with the model's time zero at shiftSeconds.
StepError MeasureStepError(const PinchParameters& setup, const std::vector<double>& times,
                           double shiftSeconds);

}  // namespace micropinch
