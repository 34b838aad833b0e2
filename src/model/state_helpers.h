#pragma once

#include "model/numeric.h"
#include "model/pinch_parameters.h"
#include "model/pinch_state.h"

namespace micropinch {

// Small formulas shared by the initial conditions, the time step and the radiation model.

// 1e20 cm^-3: density of the neutral gas at radius r (cm), falling off as exp(-r/Rdist)
// from the axis.
inline double GasDensity(const PinchParameters& params, const PinchState& state, double r) {
  return state.axisDensity * SafeExp(ZeroOrQuotient(-r, params.Rdist));
}

// cm/s: the speed of the shell's front, -cs * sqrt(ni / frontDensity) * keep (keep 1 in
// the shell stage, 0 in the column stage), without the division and the root where
// keep is 0 and -cs * root is known to be finite: it is then -cs * keep bit for bit
// (root is positive or +0), a zero of the sign of -cs * keep.
inline double ShellFrontSpeed(double cs, double ni, double frontDensity, double keep) {
  // |cs| below 2^500 and the root below 2^510: ni / frontDensity is below 2^1000, or
  // frontDensity above 2^23 and the quotient below ni / 2^23; the product is finite.
  if (keep == 0.0 && std::fabs(cs) < 0x1p500 && ni > 0.0 && ni < frontDensity * 0x1p1000) {
    return -cs * keep;
  }
  return -cs * std::sqrt(ni / frontDensity) * keep;
}

// cm^2: cross-section of the ionized plasma, the annulus between shellRadius and radius
// (the full disc when shellRadius is 0).
inline double ShellArea(const PinchState& state) {
  const double r = state.radius;
  const double rs = state.shellRadius;
  return std::fabs(3.141592653589793 * (r + rs) * (r - rs));
}

// Atom-weighted mean of a per-component value (with the mean charges: the mean ion charge).
inline double MixtureAverage(const PinchState& state, double a, double b) {
  return a * state.atomFraction1 + b * state.atomFraction2;
}

// Atom-weighted mean of the squares (with the mean charges: the mean squared charge).
inline double MixtureSquareAverage(const PinchState& state, double a, double b) {
  return a * a * state.atomFraction1 + b * b * state.atomFraction2;
}

// The results table's column "dB": the magnetic pressure of the current over the kinetic
// pressure of all particles, mu0*I^2/8pi against (Ni + Ne)*kT per unit length; 1 in
// Bennett equilibrium.
inline double BennettRatio(const PinchState& state) {
  return 3.12e-11 * (state.current * state.current) /
         ((state.linearIonDensity + state.linearElectronDensity) * state.temperature);
}

}  // namespace micropinch
