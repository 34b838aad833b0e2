#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "model/pinch_parameters.h"
#include "studies/current_trace.h"

namespace micropinch {

// A current trace made from the model: what a measurement of a discharge that the model
// describes exactly would give, for trying out the fit and for testing it.
inline constexpr double kRunShare = 0.999;

struct SyntheticTraceOptions {
  size_t points = 500;
  // us on the trace's time axis, both ends included; NaN: from the model's t0 to
  // kRunShare of the way to the run's last step, moved by the shift.
  double fromUs = std::numeric_limits<double>::quiet_NaN();
  double toUs = std::numeric_limits<double>::quiet_NaN();
  double shiftUs = 0;  // the trace time of the model's time zero (see current_fit.h)
  // The standard deviation of Gaussian noise added to every point, as a share of the
  // largest current of the trace without noise.
  double noise = 0;
  uint64_t seed = 1;  // of the noise: the same seed gives the same trace on every machine
  // The current of a short-circuit shot (studies/short_circuit.h) instead of the model's;
  // its default span is from the switch to two periods of the undamped circuit,
  // 4 pi sqrt(LC), moved by the shift.
  bool shortCircuit = false;
};

// The model's current of the setup at `points` evenly spaced trace times, with noise:
// a trace that ParseTrace reads back. False with one line in *error for each cause:
// fewer than kMinTracePoints or more than kMaxTracePoints points; a noise below 0 or not
// finite; the model cannot run the setup; the end not after the start; times that lie
// beyond what a trace may hold or so close that they do not advance; a point with no
// model current (after a stop other than "CUR < 0"); a current (with its noise) beyond
// what a trace may hold (TraceCurrentProblem).
bool MakeSyntheticTrace(const PinchParameters& setup, const SyntheticTraceOptions& options,
                        CurrentTrace* trace, std::string* error);

}  // namespace micropinch
