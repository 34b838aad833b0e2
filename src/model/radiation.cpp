/*
 * Turns the plasma state into the radiated power of one component per call: bremsstrahlung plus
 * line radiation, the latter cut when the emitting layer traps its own photons. ComponentRadiation
 * picks the component's constants, forms the thin line power and the photon path, and lets
 * EscapeRadius decide between trapping and free escape. Both the line photon energy and the
 * collisional parameter feed that decision. The diagnostics are single fields of the shared state,
 * so a second call overwrites what the first one stored. The escape factor and the derived
 * constants must be set beforehand, since they are divisors or thresholds here.
 */
#include "model/radiation.h"

#include <cmath>

#include "model/numeric.h"

namespace micropinch {

double LinePhotonEnergy(double T, double tNe, double Z) {
  return LinePhotonEnergy(T, tNe, Z, nullptr);
}

double LinePhotonEnergy(double T, double tNe, double Z, const double* ratio) {
  double e;
  if (T < 0.5 * tNe) {
    // Only this piece takes the ready quotient; the others multiply T before dividing by tNe, so
    // putting the quotient there could change the last bits of the result.
    e = 2.0 * T * (1.0 - (ratio ? *ratio : T / tNe));
  } else if (T < tNe) {
    e = 2.0 * (T * T) / tNe;
  } else if (T < 2.0 * tNe) {
    e = (2.8 - 0.8 * T / tNe) * T;
  } else if (T < 4.0 * tNe) {
    e = (1.8 - 0.3 * T / tNe) * T;
  } else if (T < 6.0 * tNe) {
    e = (0.8 * T / tNe - 2.6) * T;
  } else {
    e = 2.2 * T;
  }
  return MinReal(e, 10.0 * (Z * Z));
}

double EscapeRadius(double r, double rs, double tau, double beta, double photonPath) {
  double re = 0;
  const double tau2Beta = tau * tau * beta;
  const double layerArea = r * r - rs * rs;  // cm^2 / pi
  if (tau2Beta > 1.0) {
    re = std::sqrt((r + rs) * tau * std::sqrt(layerArea * beta));
    // A thin shell: the escape radius of the slab form (reached only while rs > 0).
    if (re / 2.0 < rs) {
      re = tau2Beta * layerArea * ((r + rs) * (r + rs)) / (8.0 * (rs * rs * rs)) + rs;
    }
  }
  // Also lifts the 0 of an untrapped layer: with r = 1, tau = 0.1, beta = 4 and a path of 10, the
  // result is 10, which lies beyond r and so counts as trapped.
  if (re < photonPath && beta > 1.0) re = photonPath;
  return re;
}

namespace {

struct ComponentData {
  double meanCharge;
  double caSwitchTemperature;  // eV
  double neLikeTemperature;    // eV
  double liLikeTemperature;    // eV
  // Refers into the caller's PinchState, so this struct must not outlive it.
  const PinchState::NeLikeRatio& neLikeRatio;
};

ComponentData DataFor(const PinchParameters& params, const PinchState& state, double Z) {
  if (std::fabs(Z - params.Z1nuc) < 1.0) {
    return {state.meanCharge1, state.caSwitchTemperature1, state.neLikeTemperature1,
            state.liLikeTemperature1, state.neLikeRatio1};
  }
  return {state.meanCharge2, state.caSwitchTemperature2, state.neLikeTemperature2,
          state.liLikeTemperature2, state.neLikeRatio2};
}

}  // namespace

double ComponentRadiation(const PinchParameters& params, PinchState& state, double Z, double x,
                          double vT) {
  return ComponentRadiation(params, state, Z, x, vT, std::sqrt(state.temperature));
}

double ComponentRadiation(const PinchParameters& params, PinchState& state, double Z, double x,
                          double vT, double sqrtT) {
  const double T = state.temperature;
  const double ne = state.electronDensity;
  const double ni = state.ionDensity;
  const double Ni = state.linearIonDensity;
  const double r = state.radius;
  const double rs = state.shellRadius;

  const double z2 = Z * Z;
  const double tLine = 0.15 * z2;  // eV, above it the line power falls as 1/T
  // Cleared before the early returns, so an absent or hydrogen-like component does not keep the
  // radius of an earlier call.
  state.escapeRadius = 0;
  if (x < 1e-9) {
    state.linePower = 0;
    return 0;
  }
  const ComponentData c = DataFor(params, state, Z);

  // Bremsstrahlung, capped by the black-body emission of the column surface.
  const double t2 = T * T;
  state.bremsPower = MinReal(1.5e8 * (c.meanCharge * c.meanCharge) * sqrtT * Ni * x * ne,
                             628318.5307179587 * r * (t2 * t2));
  if (Z < 2.0) {
    state.trappingMark = ' ';
    return state.bremsPower;
  }

  state.boundElectrons = Z - c.meanCharge;
  double xa = x;  // fraction of the atoms that absorb line photons
  // With less than one bound electron the absorbing share falls as 1/T once T passes five times
  // the Li-like temperature: 400 eV at T = 4000 eV halves x.
  if (state.boundElectrons < 1.0) xa = MinReal(1.0, 5.0 * c.liLikeTemperature / T) * x;

  // T / tNe as the temperature iteration formed it, where it is of this T and tNe.
  const PinchState::NeLikeRatio& known = c.neLikeRatio;
  const bool reuse =
      known.formed && SameDouble(known.T, T) && SameDouble(known.tNe, c.neLikeTemperature);
  const double e = LinePhotonEnergy(T, c.neLikeTemperature, Z, reuse ? &known.ratio : nullptr);
  state.lineEnergy = e;

  const double z3 = z2 * Z;
  // The pieces nearly meet: at 1 eV 7.5 * exp(-2) is 1.015 against 1, and at 0.15 Z^2 the step is
  // about 3 percent.
  if (T < 1.0) {
    state.linePower = 7.5e12 * z3 * ne * Ni * x / sqrtT * SafeExp(-2.0 / T);
  } else if (T < tLine) {
    state.linePower = 1e12 * z3 * ne * Ni * x / sqrtT;
  } else {
    state.linePower = 4e11 * (z2 * z2) * ne * Ni * x / T;
  }

  state.absorptionTime = 6e-15 * e / (0.01 * xa * ni);
  if (state.stage == 0) {
    state.lineWidthSpeed = vT;
  } else {
    // The cap keeps the part of the photon path due to the radial motion from exceeding r.
    state.lineWidthSpeed = MinReal(std::fabs(state.velocity), r / state.absorptionTime) + vT;
  }
  state.photonPath = state.absorptionTime * state.lineWidthSpeed;
  state.opticalDepth = (r - rs) / state.photonPath;
  const double collisional = T < c.caSwitchTemperature ? 4.2e6 : 2.3e7;
  state.caRatio = collisional / (e * e * T * sqrtT);
  state.beta = ne * state.caRatio / state.escapeLogFactor;

  const double re = EscapeRadius(r, rs, state.opticalDepth, state.beta, state.photonPath);
  state.escapeRadius = re;
  // At re = r the reduction factor is 1, so trapping sets in without a jump; with rs = 0 and re =
  // 2r it is 0.25 * sqrt(0.5) = 0.177. Because re > r >= rs, the divisor stays positive.
  if (re > r) {
    // Trapped: the emitting cross-section over the one out to the escape radius, and
    // the square root of r / Re.
    state.trappingMark = '+';
    return (r * r - rs * rs) * state.linePower * std::sqrt(r / re) / (re * re - rs * rs) +
           state.bremsPower;
  }
  state.trappingMark = '-';
  return state.linePower + state.bremsPower;
}

}  // namespace micropinch
