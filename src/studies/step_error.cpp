/*
 * Runs one setup at the program's step and at a finer one, and measures how far the current, the
 * stop and the pinch move, as finer minus coarser. If either run fails, the result keeps its
 * defaults, with computed false.
 */
#include "studies/step_error.h"

#include <algorithm>
#include <cmath>

#include "studies/model_current.h"

namespace micropinch {

StepError MeasureStepError(const PinchParameters& setup, const std::vector<double>& times,
                           double shiftSeconds) {
  StepError e;
  ModelCurrent coarse, fine;
  if (!coarse.Run(setup, 1, nullptr) || !fine.Run(setup, kStepErrorDivisor, nullptr)) return e;
  std::vector<double> a(times.size()), b(times.size());
  coarse.Sample(times, shiftSeconds, a);
  fine.Sample(times, shiftSeconds, b);
  double sum = 0, largest = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    // Skipped points do not count in the mean; if none is left, the current fields stay NaN though
    // computed is true.
    if (std::isnan(a[i]) || std::isnan(b[i])) continue;
    const double d = b[i] - a[i];
    sum += d * d;
    largest = std::max(largest, std::abs(d));
    ++e.points;
  }
  e.computed = true;
  if (e.points > 0) {
    e.rmsCurrent = std::sqrt(sum / static_cast<double>(e.points));
    e.largestCurrent = largest;
  }
  e.stopTime = (fine.endTime() - coarse.endTime()) * 1e6;
  e.pinchTime = (fine.pinchTime() - coarse.pinchTime()) * 1e6;
  return e;
}

}  // namespace micropinch
