#pragma once

#include "model/pinch_parameters.h"
#include "model/pinch_state.h"
#include "model/step_status.h"

namespace micropinch {

// Model constant s of the anomalous collision rate: 1 keeps the anomalous resistivity
// of ion-acoustic turbulence, 0 would leave Coulomb collisions alone.
inline constexpr double kAnomalousSwitch = 1.0;

// Advances the state by one explicit step: the rates from the state at the start of the
// step, the step length chosen from them, the diagnostics with that length, then the
// updates of energy, momentum, particles, radius, shell edge, circuit and temperature in
// that order, each using the values just produced. The stage is left to the run loop.
// Returns a failure when the step leaves the state undefined: the temperature iteration
// fails, or CheckStateDefined does. The state is then as the step left it, but for the
// run-summary accumulators (neTauInterval, the window times, ne*tau and radiated
// energies), which are put back as they were before the step; it must not be advanced
// further.
// REQUIRES: the state was set up by DeriveMixtureAndCircuit and InitializeState (and
// ComputeEscapeLogFactor) from parameters that pass ValidateParameters.
[[nodiscard]] StepStatus AdvanceStep(const PinchParameters& params, PinchState& state);

// A finer step than the program's, for judging the model's numerical error (the fit
// alone uses it; the run loop never does): every step length the rates allow divided by
// `divisor`, and the growth of the step from one step to the next, 1.2 in the program,
// cut to its divisor-th root, so that `divisor` steps span what one step of the program
// spans. A run with it starts from the initial step divided by the divisor as well
// (PinchState::timeStep after InitializeState).
struct StepOptions {
  double divisor = 1;   // stepDivisor, a whole number from 1
  double growth = 1.2;  // the largest ratio of a step to the step before it
  static StepOptions Divided(int stepDivisor);
};

// The step of AdvanceStep with the step options: the same operations in the same order
// but for the step length's two (rate times divisor, the growth limit), so that a divisor
// of 1 gives the program's step bit for bit.
[[nodiscard]] StepStatus AdvanceStep(const PinchParameters& params, PinchState& state,
                                     const StepOptions& options);

// The undefined-state check after a step: the step length positive and finite, free
// electrons left, radius, current and energy finite, the temperature positive and
// finite, and every value that a table row prints (as printed: t in us, the densities
// times 1e20, -V, the Bennett ratio dB, tau and the five power columns) and the run
// summary's radiated energies and ne*tau finite. The first that fails, in this order.
[[nodiscard]] StepStatus CheckStateDefined(const PinchState& state);

// Makes temperature and mean charges consistent with the thermal energy
// energy - kineticEnergy: the temperature from the energy with the present mean charges,
// then the mean charges at that temperature, until the temperature changes by less than
// 0.1 %. Fails when a pass gives a temperature that is not positive and finite, or after
// kMaxTemperaturePasses passes.
[[nodiscard]] StepStatus SolveTemperature(const PinchParameters& params, PinchState& state);

}  // namespace micropinch
