#include "studies/setup_outcome.h"

#include <vector>

#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "model/pinch_state.h"
#include "model/step_interval.h"
#include "plots/plot_series.h"

namespace micropinch {

SetupOutcome RunSetup(const PinchParameters& params, const std::atomic<bool>& cancel) {
  return RunSetup(params, cancel, 1);
}

namespace {

// kEnergy: the energy accounts kept after every step, as the batch run's table keeps
// them, and the balance taken at every row.
template <bool kEnergy>
SetupOutcome Run(const PinchParameters& params, const std::atomic<bool>& cancel, int stepDivisor) {
  SetupOutcome o;
  const std::vector<ParameterProblem> problems = ValidateParameters(params);
  if (!problems.empty()) {
    for (const ParameterProblem& p : problems) {
      if (!o.refusal.empty()) o.refusal += "; ";
      o.refusal += p.message;
    }
    return o;
  }
  PinchState s;
  ComputeEscapeLogFactor(s);
  DeriveMixtureAndCircuit(params, s);
  InitializeState(params, s);
  EnergyAccounts accounts;
  if constexpr (kEnergy) StartEnergyAccounts(params, s, accounts);

  // Extremes over the state after every defined step; the scaled densities are compared
  // as held (a positive factor keeps their order) and scaled once at the end.
  bool first = true;
  double maxNe = 0, maxNi = 0;
  auto gather = [&](PinchState& state) {
    if constexpr (kEnergy) AccountEnergySums(params, state, accounts);
    if (first || state.current > o.peakCurrent) o.peakCurrent = state.current;
    if (first || state.radius < o.minRadius) {
      o.minRadius = state.radius;
      o.minRadiusTime = state.time;
    }
    if (first || state.temperature > o.maxTemperature) o.maxTemperature = state.temperature;
    if (first || state.electronDensity > maxNe) maxNe = state.electronDensity;
    if (first || state.linearIonDensity > maxNi) maxNi = state.linearIonDensity;
    if (state.trappingMark == '+') o.trapped = true;
    o.finalTime = state.time;
    first = false;
    // Ends the interval as the user's "e" does; the outcome is then dropped.
    if (cancel.load(std::memory_order_relaxed)) state.stopCode = 4;
  };

  // The divided step: rows of im * stepDivisor steps, so that the row limit falls where
  // it does for the program's step (as ModelCurrent's divided run).
  const StepOptions divided = StepOptions::Divided(stepDivisor);
  if (stepDivisor > 1) s.timeStep = s.timeStep / divided.divisor;
  const int steps = stepDivisor > 1 ? params.im * stepDivisor : params.im;
  std::string undefined;
  do {
    const StepStatus status = stepDivisor > 1 ? StepInterval(params, s, steps, divided, gather)
                                              : StepInterval(params, s, params.im, gather);
    if (s.stopCode == 4) {
      o.interrupted = true;
      return o;
    }
    if (s.stopCode == kStopUndefinedState) {
      undefined = status.Message();
      break;
    }
    // The row's balance; the table writes also the row the plot store has no room for.
    if constexpr (kEnergy) {
      o.energy = BalanceOf(s, accounts);
      o.balanced = true;
    }
    ++o.rows;
    if (o.rows > kPlotSeriesCapacity) break;  // the row the plot store has no room for
    s.neTauInterval = 0;
  } while (s.stopCode == 0);

  if (o.rows > kPlotSeriesCapacity) {
    o.stopCode = kStopTooManyRows;
    o.stopReason = "Too many points to save; try to increase IM.";
  } else if (s.stopCode == kStopUndefinedState) {
    o.stopCode = kStopUndefinedState;
    o.stopReason = "The state became undefined: " + undefined;
  } else {
    o.stopCode = s.stopCode;
    o.stopReason = StopMessage(s.stopCode);
  }
  o.maxElectronDensity = maxNe * 1e20;
  o.maxLinearIonDensity = maxNi * 1e20;
  o.radEnergy1 = s.radEnergy1;
  o.neTau1 = s.neTau1;
  o.radEnergy2 = s.radEnergy2;
  o.neTau2 = s.neTau2;
  return o;
}

}  // namespace

SetupOutcome RunSetup(const PinchParameters& params, const std::atomic<bool>& cancel,
                      int stepDivisor) {
  return Run<false>(params, cancel, stepDivisor);
}

SetupOutcome RunSetup(const PinchParameters& params, const std::atomic<bool>& cancel,
                      const SetupRunOptions& options) {
  return options.energy ? Run<true>(params, cancel, options.stepDivisor)
                        : Run<false>(params, cancel, options.stepDivisor);
}

}  // namespace micropinch
