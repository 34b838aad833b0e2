#pragma once

#include "model/pinch_parameters.h"
#include "model/pinch_state.h"

namespace micropinch {

// Mean energy (eV) of the line photons of a component with nuclear charge Z and Ne-like
// temperature tNe (eV > 0) at temperature T (eV), capped at 10 Z^2. The pieces join
// continuously at 0.5, 1, 2, 4 and 6 tNe.
double LinePhotonEnergy(double T, double tNe, double Z);
// The same with T / tNe as formed before (the temperature iteration's), or nullptr.
// REQUIRES: *ratio is T / tNe.
double LinePhotonEnergy(double T, double tNe, double Z, const double* ratio);

// cm: radius out to which line photons are trapped in a layer between rs and r (cm)
// that is tau photon paths of length photonPath (cm) thick, with the collisional
// parameter beta. 0 when the layer does not trap; below photonPath only when beta <= 1.
// REQUIRES: r >= rs >= 0.
double EscapeRadius(double r, double rs, double tau, double beta, double photonPath);

// W/cm (>= 0): bremsstrahlung plus line radiation of one component with nuclear charge Z
// and atom fraction x, from the state at the start of the step; vT (cm/s) is the ion
// thermal speed of this step. The component's mean charge and constants are those of
// component 1 when |Z - Z1nuc| < 1, otherwise those of component 2. A component with
// x < 1e-9 is absent: it returns 0 and leaves every diagnostic as it was. Otherwise it
// sets bremsPower and trappingMark, and for Z >= 2 also the line diagnostics
// (opticalDepth, caRatio, beta and the intermediate values).
// REQUIRES: temperature > 0, ionDensity > 0, radius >= shellRadius.
double ComponentRadiation(const PinchParameters& params, PinchState& state, double Z, double x,
                          double vT);
// The same with sqrtT, the square root of the state's temperature (eV^1/2), as the caller
// has formed it: the time step needs it itself and passes it to both components.
double ComponentRadiation(const PinchParameters& params, PinchState& state, double Z, double x,
                          double vT, double sqrtT);

}  // namespace micropinch
