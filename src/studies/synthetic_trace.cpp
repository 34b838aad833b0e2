#include "studies/synthetic_trace.h"

#include <cmath>
#include <random>

#include "studies/model_current.h"
#include "studies/short_circuit.h"

namespace micropinch {

namespace {

// A standard normal number from two uniform ones (Box-Muller), so that the noise is the
// same whatever the C++ library's distributions do.
double StandardNormal(std::mt19937_64& engine) {
  constexpr double kScale = 1.0 / 9007199254740992.0;                      // 2^-53
  const double u1 = (static_cast<double>(engine() >> 11) + 1.0) * kScale;  // (0, 1]
  const double u2 = static_cast<double>(engine() >> 11) * kScale;          // [0, 1)
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

}  // namespace

bool MakeSyntheticTrace(const PinchParameters& setup, const SyntheticTraceOptions& options,
                        CurrentTrace* trace, std::string* error) {
  ModelCurrent model;
  ShortCircuitCurrent shorted;
  std::string refusal;
  double from = options.fromUs, to = options.toUs;
  if (options.shortCircuit) {
    if (!shorted.Set(setup, &refusal)) {
      *error = "the setup has no circuit for a short circuit: " + refusal;
      return false;
    }
    if (std::isnan(from)) from = options.shiftUs;
    if (std::isnan(to))
      to = 4.0 * 3.141592653589793 * std::sqrt(setup.L * 1e-9 * setup.C * 1e-6) * 1e6 +
           options.shiftUs;
  } else {
    if (!model.Run(setup, &refusal)) {
      *error = "the model cannot run the setup: " + refusal;
      return false;
    }
    if (std::isnan(from)) from = setup.t0 * 1e6 + options.shiftUs;
    if (std::isnan(to))
      to = (setup.t0 + kRunShare * (model.endTime() - setup.t0)) * 1e6 + options.shiftUs;
  }
  if (options.points < kMinTracePoints || !(to > from) || !(options.noise >= 0)) {
    *error = "a synthetic trace needs at least " + std::to_string(kMinTracePoints) +
             " points, an end after its start and a noise of 0 or more";
    return false;
  }
  CurrentTrace t;
  t.times.resize(options.points);
  t.currents.resize(options.points);
  t.lines.assign(options.points, 0);
  const double step = (to - from) / static_cast<double>(options.points - 1);
  for (size_t i = 0; i < options.points; ++i)
    t.times[i] = (i + 1 == options.points ? to : from + step * static_cast<double>(i)) * 1e-6;
  if (options.shortCircuit) {
    shorted.Sample(t.times, options.shiftUs * 1e-6, t.currents);
  } else {
    model.Sample(t.times, options.shiftUs * 1e-6, t.currents);
  }
  double largest = 0;
  for (size_t i = 0; i < options.points; ++i) {
    if (std::isnan(t.currents[i])) {
      *error = "the model has no current at " + std::to_string(t.times[i] * 1e6) +
               " us: its run stopped (" + model.stopReason() + ") before";
      return false;
    }
    largest = std::max(largest, std::abs(t.currents[i]));
  }
  std::mt19937_64 engine(options.seed);
  for (double& c : t.currents) c += options.noise * largest * StandardNormal(engine);
  *trace = std::move(t);
  return true;
}

}  // namespace micropinch
