/*
 * Makes a current trace by sampling the model, or a short circuit of its bank, at evenly spaced
 * times and adding seeded noise. The steps depend on each other: the source must run before a
 * default window can be taken from it, and the clean currents must be sampled before the noise can
 * be scaled. Each failure puts its reason in *error and returns false, and *trace is assigned only
 * at the very end, so a failed call leaves it as it was.
 */
#include "studies/synthetic_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "model/classic_format.h"
#include "studies/model_current.h"
#include "studies/short_circuit.h"

namespace micropinch {

namespace {

// A standard normal number from two uniform ones (Box-Muller), so that the noise is the
// same whatever the C++ library's distributions do.
double StandardNormal(std::mt19937_64& engine) {
  constexpr double kScale = 1.0 / 9007199254740992.0;                      // 2^-53
  // The upper 53 bits fit a double exactly. Adding 1 keeps u1 above 0, where the logarithm would
  // be infinite; at its least, 2^-53, the root below is about 8.57, which bounds the result. The
  // two draws are separate statements so that their order is fixed.
  const double u1 = (static_cast<double>(engine() >> 11) + 1.0) * kScale;  // (0, 1]
  const double u2 = static_cast<double>(engine() >> 11) * kScale;          // [0, 1)
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// A number for a message, to six digits.
std::string G(double v) {
  return ClassicText("%.6g", v);
}

}  // namespace

bool MakeSyntheticTrace(const PinchParameters& setup, const SyntheticTraceOptions& options,
                        CurrentTrace* trace, std::string* error) {
  if (options.points < kMinTracePoints || options.points > kMaxTracePoints) {
    *error = "a synthetic trace has from " + std::to_string(kMinTracePoints) + " to " +
             std::to_string(kMaxTracePoints) + " points, not " + std::to_string(options.points);
    return false;
  }
  // Stated as a negated condition so that NaN, which fails each comparison, is refused too.
  if (!(options.noise >= 0 && std::isfinite(options.noise))) {
    *error = "the noise is a share of the peak current, 0 or more, not " + G(options.noise);
    return false;
  }
  ModelCurrent model;
  ShortCircuitCurrent shorted;
  std::string refusal;
  // Each end is defaulted on its own. A given end is already on the trace's axis, so the shift is
  // added only to defaults.
  const bool fromGiven = !std::isnan(options.fromUs), toGiven = !std::isnan(options.toUs);
  double from = options.fromUs, to = options.toUs;
  std::string fromWhat = "the window's start", toWhat = "the window's end";
  if (options.shortCircuit) {
    if (!shorted.Set(setup, &refusal)) {
      *error = "the setup has no circuit for a short circuit: " + refusal;
      return false;
    }
    if (!fromGiven) {
      from = options.shiftUs;
      fromWhat = "the bank's switch";
    }
    if (!toGiven) {
      // The factors 1e-9 and 1e-6 bring L and C to SI units, and the last 1e6 turns seconds into
      // microseconds. L = 100 and C = 25 give about 19.87 us before the shift.
      to = 4.0 * 3.141592653589793 * std::sqrt(setup.L * 1e-9 * setup.C * 1e-6) * 1e6 +
           options.shiftUs;
      toWhat = "two periods of the shorted bank";
    }
  } else {
    if (!model.Run(setup, &refusal)) {
      *error = "the model cannot run the setup: " + refusal;
      return false;
    }
    if (!fromGiven) {
      from = setup.t0 * 1e6 + options.shiftUs;
      fromWhat = "the run's start at t0";
    }
    if (!toGiven) {
      // Ends slightly inside the run: from t0 = 0 to an end at 2 us, the window closes at 1.998
      // us.
      to = (setup.t0 + kRunShare * (model.endTime() - setup.t0)) * 1e6 + options.shiftUs;
      toWhat = "just before the run's end, " + model.stopReason();
    }
  }
  if (!(to > from)) {
    *error = "the trace would end at " + G(to) + " us (" + toWhat + "), not after its start at " +
             G(from) + " us (" + fromWhat + ")";
    return false;
  }
  CurrentTrace t;
  t.times.resize(options.points);
  t.currents.resize(options.points);
  t.lines.assign(options.points, 0);
  const double step = (to - from) / static_cast<double>(options.points - 1);
  for (size_t i = 0; i < options.points; ++i) {
    // The last point takes the end itself, as adding up steps could miss it by rounding.
    t.times[i] = (i + 1 == options.points ? to : from + step * static_cast<double>(i)) * 1e-6;
    const std::string problem = TraceTimeProblem(t.times[i]);
    if (!problem.empty()) {
      *error = "the trace's time " + G(t.times[i] * 1e6) + " us " + problem;
      return false;
    }
    // Compared in seconds, after the conversion, because these are the values the trace holds.
    if (i > 0 && !(t.times[i] > t.times[i - 1])) {
      *error = "the trace's " + std::to_string(options.points) + " times from " + G(from) + " to " +
               G(to) +
               " us do not advance from point to point: they lie closer than "
               "doubles tell apart";
      return false;
    }
  }
  if (options.shortCircuit) {
    shorted.Sample(t.times, options.shiftUs * 1e-6, t.currents);
  } else {
    model.Sample(t.times, options.shiftUs * 1e-6, t.currents);
  }
  // The peak is taken from all clean currents before the noise loop, so the noise has the same
  // sigma at each point.
  double largest = 0;
  for (size_t i = 0; i < options.points; ++i) {
    if (std::isnan(t.currents[i])) {
      *error = "the model has no current at " + G(t.times[i] * 1e6) + " us: its run stopped (" +
               model.stopReason() + ") before";
      return false;
    }
    largest = std::max(largest, std::abs(t.currents[i]));
  }
  std::mt19937_64 engine(options.seed);
  for (size_t i = 0; i < options.points; ++i) {
    double& c = t.currents[i];
    c += options.noise * largest * StandardNormal(engine);
    // Checked after the noise is added, since the noise can push a valid current out of range.
    const std::string problem = TraceCurrentProblem(c);
    if (!problem.empty()) {
      *error = "with a noise of " + G(options.noise) + " of the peak, the current at " +
               G(t.times[i] * 1e6) + " us " + problem;
      return false;
    }
  }
  *trace = std::move(t);
  return true;
}

}  // namespace micropinch
