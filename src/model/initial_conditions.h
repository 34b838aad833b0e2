#pragma once

#include "model/pinch_parameters.h"
#include "model/pinch_state.h"

namespace micropinch {

// -ln(1 - e^-1) = 0.45867514538708193, the logarithmic factor of photon escape from a
// layer one mean free path thick.
double EscapeLogFactor();

// Sets state.escapeLogFactor; done once, when the parameter menu starts.
void ComputeEscapeLogFactor(PinchState& state);

// Fills the mixture, density and circuit constants of the state from the parameters, and
// sets inductance, capacitorVoltage and radius to their starting values. Called each time
// the menu's setup page is left. The parameters should have passed ValidateParameters;
// otherwise some of the constants are not finite.
void DeriveMixtureAndCircuit(const PinchParameters& params, PinchState& state);

// Sets every evolving field and accumulator of the state for the start of the run.
// REQUIRES: DeriveMixtureAndCircuit has just filled the state from the same parameters
// (the capacitor voltage it set is turned into the one at t0, so call this once).
void InitializeState(const PinchParameters& params, PinchState& state);

}  // namespace micropinch
