#include "model/time_step.h"

#include <cmath>

#include "model/mean_charge.h"
#include "model/numeric.h"
#include "model/radiation.h"
#include "model/state_helpers.h"

namespace micropinch {

namespace {

bool IsPositiveFinite(double v) {
  return v > 0.0 && std::isfinite(v);
}

// BennettRatio(s) * 0: a zero when the ratio is finite, NaN when it is not. The ratio is
// a quotient a / b; with |a| below 2^100 and |b| above 2^-900 (an infinite b included)
// it is below 2^1000 in magnitude, finite, and needs no division to be told so.
double BennettRatioProbe(const PinchState& s) {
  const double a = 3.12e-11 * (s.current * s.current);
  const double b = (s.linearIonDensity + s.linearElectronDensity) * s.temperature;
  if (std::fabs(a) < 0x1p100 && std::fabs(b) > 0x1p-900) return 0.0;
  return a / b * 0.0;
}

// The run-summary accumulators, kept to be put back when a step fails.
struct SummaryAccumulators {
  double neTauInterval, neTau1, neTau2, windowTime1, windowTime2, radEnergy1, radEnergy2;

  static SummaryAccumulators Of(const PinchState& s) {
    return {s.neTauInterval, s.neTau1,     s.neTau2,    s.windowTime1,
            s.windowTime2,   s.radEnergy1, s.radEnergy2};
  }
  void RestoreInto(PinchState& s) const {
    s.neTauInterval = neTauInterval, s.neTau1 = neTau1, s.neTau2 = neTau2;
    s.windowTime1 = windowTime1, s.windowTime2 = windowTime2;
    s.radEnergy1 = radEnergy1, s.radEnergy2 = radEnergy2;
  }
};

// dI/dt (A/s): the capacitor's voltage less the column's, the inductance change's and,
// when the bank has one, the drop I R0 over its resistance, over the inductance. A bank
// without resistance takes the operations it always took.
[[gnu::always_inline]] inline double CurrentRate(const PinchState& s, double uCol, double I,
                                                 double dL) {
  if (s.circuitResistance == 0.0) return (s.capacitorVoltage - uCol - I * dL) / s.inductance;
  return (s.capacitorVoltage - uCol - I * dL - s.circuitResistance * I) / s.inductance;
}

}  // namespace

StepStatus CheckStateDefined(const PinchState& s) {
  using F = StepFailure;
  if (!IsPositiveFinite(s.timeStep))
    return StepStatus::Failed(F::kTimeStepNotPositiveFinite, s.timeStep);
  if (!(s.linearElectronDensity > 0.0))
    return StepStatus::Failed(F::kNoFreeElectrons, s.temperature);
  if (!std::isfinite(s.radius)) return StepStatus::Failed(F::kRadiusNotFinite, s.radius);
  if (!std::isfinite(s.current)) return StepStatus::Failed(F::kCurrentNotFinite, s.current);
  if (!std::isfinite(s.energy)) return StepStatus::Failed(F::kEnergyNotFinite, s.energy);
  if (!IsPositiveFinite(s.temperature))
    return StepStatus::Failed(F::kTemperatureNotPositiveFinite, s.temperature);
  // The values of a row as the table writes them, in its column order, then the summary.
  const double time = s.time * 1e6;
  const double ne = s.electronDensity * 1e20;
  const double ni = s.linearIonDensity * 1e20;
  // x * 0 is +0 or -0 for every finite x and NaN for an infinity or NaN, so every term
  // below is a zero or NaN: a sum of them is NaN when one is and a zero otherwise, added
  // in any order (a sum of zeros cannot overflow). One sum tells whether all are finite,
  // without a branch for each in every step, and as a tree it is four additions deep.
  const double probe =
      (((time * 0.0 + ne * 0.0) + (ni * 0.0 + BennettRatioProbe(s))) +
       ((s.velocity * 0.0 + s.opticalDepth * 0.0) + (s.Qcoul * 0.0 + s.Qan * 0.0))) +
      (((s.Qmag * 0.0 + s.Qouf * 0.0) + (s.Qrad * 0.0 + s.radEnergy1 * 0.0)) +
       ((s.radEnergy2 * 0.0 + s.neTau1 * 0.0) + s.neTau2 * 0.0));
  if (probe == 0.0) return StepStatus::Fine();
  const struct {
    StepFailure failure;
    double value;
  } shown[] = {
      {F::kTimeNotFinite, time},
      {F::kElectronDensityNotFinite, ne},
      {F::kIonLineDensityNotFinite, ni},
      {F::kBennettRatioNotFinite, BennettRatio(s)},
      {F::kVelocityNotFinite, -s.velocity},
      {F::kOpticalDepthNotFinite, s.opticalDepth},
      {F::kCoulombHeatingNotFinite, s.Qcoul},
      {F::kAnomalousHeatingNotFinite, s.Qan},
      {F::kMagneticWorkNotFinite, s.Qmag},
      {F::kOutflowNotFinite, s.Qouf},
      {F::kRadiationNotFinite, s.Qrad},
      {F::kRadiatedEnergy1NotFinite, s.radEnergy1},
      {F::kRadiatedEnergy2NotFinite, s.radEnergy2},
      {F::kNeTau1NotFinite, s.neTau1},
      {F::kNeTau2NotFinite, s.neTau2},
  };
  for (const auto& v : shown) {
    if (!std::isfinite(v.value)) return StepStatus::Failed(v.failure, v.value);
  }
  return StepStatus::Fine();
}

namespace {

// SolveTemperature, inline in the step: there the energies and the ion count it starts
// from are still in registers, which a call would pass through memory.
[[gnu::always_inline]] inline StepStatus SolveTemperatureOf(const PinchParameters& params,
                                                            PinchState& s) {
  // The iteration works on locals and leaves them in the state when it ends; the two
  // factors that no pass changes are formed once, as each pass formed them.
  const double thermal = s.energy - s.kineticEnergy;    // J/cm
  const double ions = 1.5 * 16.0 * s.linearIonDensity;  // J/cm per eV, without the electrons
  double z1 = s.meanCharge1;
  double z2 = s.meanCharge2;
  double tNew = s.temperature;
  const bool bothLight = params.Z1nuc < 10.0 && params.Z2nuc < 10.0;
  // The quotients T / tNe of the last pass, where it formed them.
  PinchState::NeLikeRatio ratio1, ratio2;
  const auto leave = [&](int passes, StepStatus status) {
    s.temperaturePasses = passes;
    s.temperature = tNew;
    s.meanCharge1 = z1;
    s.meanCharge2 = z2;
    s.neLikeRatio1 = ratio1;
    s.neLikeRatio2 = ratio2;
    return status;
  };
  for (int pass = 1; pass <= kMaxTemperaturePasses; ++pass) {
    const double T = tNew;
    tNew = thermal / (ions * (MixtureAverage(s, z1, z2) + 1.0));
    ratio1 = ratio2 = {};
    if (!IsPositiveFinite(tNew)) {
      return leave(pass, StepStatus::Failed(StepFailure::kTemperatureNotPositiveFinite, tNew));
    }
    if (bothLight) {
      // 1 / T once for both.
      const double inverseT = 1.0 / tNew;
      z1 = LightMeanCharge(inverseT, params.Z1nuc);
      z2 = LightMeanCharge(inverseT, params.Z2nuc);
    } else {
      z1 = MeanCharge(tNew, s.neLikeTemperature1, s.liLikeTemperature1, params.Z1nuc, &ratio1);
      z2 = MeanCharge(tNew, s.neLikeTemperature2, s.liLikeTemperature2, params.Z2nuc, &ratio2);
    }
    if (std::fabs(tNew - T) < 0.001 * T) return leave(pass, StepStatus::Fine());
  }
  return leave(kMaxTemperaturePasses,
               StepStatus::Failed(StepFailure::kTemperatureNotConverged, tNew));
}

}  // namespace

StepStatus SolveTemperature(const PinchParameters& params, PinchState& s) {
  return SolveTemperatureOf(params, s);
}

namespace {

// The step of AdvanceStep; with kDivided, the step of StepOptions (its length divided
// by stepDivisor, the growth limit per step its root), and otherwise the program's own,
// whose operations no option reaches.
template <bool kDivided>
[[gnu::always_inline]] inline StepStatus AdvanceStepOf(const PinchParameters& params, PinchState& s,
                                                       [[maybe_unused]] const StepOptions& o) {
  const double st = s.stage;
  const double T = s.temperature;
  const double ne = s.electronDensity;
  const double ni = s.ionDensity;
  const double x1 = s.atomFraction1;
  const double x2 = s.atomFraction2;
  const double z1 = s.meanCharge1;
  const double z2 = s.meanCharge2;
  const double m = s.meanAtomMass;
  const SummaryAccumulators before = SummaryAccumulators::Of(s);

  // A. Rates from the state at the start of the step.
  const double r0 = s.radius;
  const double rs0 = s.shellRadius;
  const double vT = std::sqrt(3e7 * 16.0 * T / m);
  const double cs = std::sqrt((ne / ni + 1.0) / 3.0) * vT;
  // Step 22 comes first: the radiation needs nothing of steps 2 to 21 and they need
  // nothing of it, so its long chain of divisions and roots is under way while the
  // rates are formed.
  const double sqrtT = std::sqrt(T);
  // Each call leaves its component's mark; an absent component leaves none, and the
  // mark shown stays the one before it.
  const char markBefore = s.trappingMark;
  s.trappingMark = '\0';
  double qrad = ComponentRadiation(params, s, params.Z1nuc, x1, vT, sqrtT);
  s.componentTrappingMarks[0] = s.trappingMark;
  const char markAfterFirst = s.trappingMark != '\0' ? s.trappingMark : markBefore;
  s.trappingMark = '\0';
  qrad = qrad + ComponentRadiation(params, s, params.Z2nuc, x2, vT, sqrtT);
  s.componentTrappingMarks[1] = s.trappingMark;
  if (s.trappingMark == '\0') s.trappingMark = markAfterFirst;
  const double h = MinReal(params.H, params.ALF * r0);
  s.neckLength = h;
  s.thermalSpeed = vT;
  s.soundSpeed = cs;
  s.axialLossRate = 2.0 * cs / params.H;
  s.neckLossRate = ZeroOrQuotient(2.0 * st * cs, params.ALF * r0);  // 0 in the shell stage
  double nu = s.axialLossRate + s.neckLossRate;
  if (s.stage == 0) nu = nu * ((r0 * r0 - rs0 * rs0) / (r0 * r0));
  s.lossRate = nu;
  const double frontDensity = GasDensity(params, s, rs0);  // 1e20 cm^-3, at the shell edge
  const double dRs = ShellFrontSpeed(cs, ni, frontDensity, 1.0 - st);
  s.shellFrontSpeed = dRs;
  const double I = s.current;
  const double u = I / (16.0 * s.linearElectronDensity * vT);
  s.driftRatio = u;
  const double charged1 = s.atomMass1 * z1;
  const double charged2 = s.atomMass2 * z2;
  const double root1 = std::sqrt(charged1);
  // Two components of the same element at the same charge: the same root.
  const double root2 = SameDouble(charged2, charged1) ? root1 : std::sqrt(charged2);
  const double nuAn =
      kAnomalousSwitch * (u * u) * 1000.0 * I / (r0 * m) * (root1 * x1 + root2 * x2);
  const double nuC = 2e15 * ni * MixtureSquareAverage(s, z1, z2) / (sqrtT * T);
  s.anomalousRate = nuAn;
  s.coulombRate = nuC;
  s.anomalousMark = nuAn > nuC ? " +" : " -";
  const double sigma = 2.2e18 * ne / (nuC + nuAn);
  s.conductivity = sigma;
  const double E = 90.0 * I / (ShellArea(s) * sigma);  // V/cm
  s.electricField = E;
  double dt;
  if constexpr (kDivided) {
    dt = o.growth * s.timeStep;
  } else {
    dt = 1.2 * s.timeStep;
  }
  s.axialField = ZeroOrQuotient(s.bzFlux, r0 * r0);  // 0 without an axial field
  const double F = 0.01 * (I * I) / r0 - 0.25 * r0 * (s.axialField * s.axialField);
  s.magneticForce = F;
  const double p = T * 16.0 * (ne + ni);
  s.pressure = p;
  s.Qmag = -1e-7 * F * s.velocity;
  s.Qouf = -(ShellArea(s) * p + s.energy) * nu;
  const double Q = I * E;
  s.ohmicPower = Q;
  s.Qan = Q * nuAn / (nuC + nuAn);
  s.Qcoul = Q - s.Qan;
  s.Qrad = qrad;
  const double pMax = MaxReal(MaxReal(MaxReal(std::fabs(s.Qmag), std::fabs(s.Qouf)), std::fabs(Q)),
                              std::fabs(s.Qrad));
  s.largestPower = pMax;

  // B. Step length: the largest of the rates; a negative candidate never wins over the
  // positive 1/dt, and the kinetic energy is still that of the previous step.
  const double V0 = s.velocity;
  double rate = 30.0 * nu;
  rate = MaxReal(rate, 10.0 * std::fabs(V0 / (r0 - rs0)));
  rate = MaxReal(rate, 10.0 * pMax / (s.energy - s.kineticEnergy));
  rate = MaxReal(rate, 100.0 * std::fabs(V0) / r0);
  if constexpr (kDivided) rate = rate * o.divisor;
  rate = MaxReal(rate, 1.0 / dt);
  dt = 1.0 / rate;
  s.timeStep = dt;

  // C. Diagnostics with the new step length; from here on Qrad is a loss.
  s.Qrad = -s.Qrad;
  s.neTauIncrement = dt * 1e20 * ne;
  s.neTauInterval += s.neTauIncrement;
  if (params.T1low < T && T < params.T1up) {
    s.neTau1 += s.neTauIncrement;
    s.windowTime1 += dt;
    s.radEnergy1 += s.Qrad * dt * h;
  }
  if (params.T2low < T && T < params.T2up) {
    s.neTau2 += s.neTauIncrement;
    s.windowTime2 += dt;
    s.radEnergy2 += s.Qrad * dt * h;
  }

  // D. State updates, in this order.
  const double B = s.Qmag + s.Qouf + Q + s.Qrad;
  s.powerBalance = B;
  // The second term adds the heat content of the gas that the front sweeps up.
  s.energy = s.energy + (B - 18.84955592153876 * rs0 * dRs * (frontDensity + s.pickupDensity) *
                                 s.pickupTemperature * 16.0) *
                            dt;
  const double dP = (62831853.071795866 * p * (r0 - rs0) - F) * dt;
  s.momentumIncrement = dP;
  s.momentum = (1.0 - (0.5 * st * s.neckLossRate + nu) * dt) * s.momentum + (st + 1.0) * dP;
  s.linearIonDensity =
      (1.0 - nu * dt) * s.linearIonDensity - 6.283185307179586 * rs0 * s.pickupDensity * dRs * dt;
  s.velocity = s.momentum / (s.linearIonDensity * m);
  s.radius = r0 + s.velocity * dt;
  s.shellRadius = rs0 + dRs * dt;
  double dL;  // H/s
  if (h < params.H) {
    dL = -params.ALF * 2e-9 * s.velocity;
  } else {
    dL = -2e-9 * s.velocity * h / s.radius;
  }
  s.inductanceRate = dL;
  s.inductance = s.inductance + dL * dt;
  const double uCol = E * h;
  s.columnVoltage = uCol;
  s.capacitorVoltage = s.capacitorVoltage - I * dt / s.capacitance;
  const double dI = CurrentRate(s, uCol, I, dL);
  s.currentRate = dI;
  s.current = I + dI * dt;
  s.kineticEnergy = (2.0 - st) * 2.5e-8 * s.momentum * s.velocity;
  const StepStatus temperature = SolveTemperatureOf(params, s);
  s.linearElectronDensity = MixtureAverage(s, s.meanCharge1, s.meanCharge2) * s.linearIonDensity;
  const double area = ShellArea(s);
  s.electronDensity = s.linearElectronDensity / area;
  s.ionDensity = s.linearIonDensity / area;
  s.time = s.time + dt;
  const StepStatus status = temperature.ok() ? CheckStateDefined(s) : temperature;
  // The summary covers the steps that left the state defined.
  if (!status.ok()) before.RestoreInto(s);
  return status;
}

}  // namespace

StepStatus AdvanceStep(const PinchParameters& params, PinchState& s) {
  return AdvanceStepOf<false>(params, s, StepOptions{});
}

StepStatus AdvanceStep(const PinchParameters& params, PinchState& s, const StepOptions& options) {
  return AdvanceStepOf<true>(params, s, options);
}

}  // namespace micropinch
