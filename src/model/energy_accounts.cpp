#include "model/energy_accounts.h"

#include <cmath>

#include "model/state_helpers.h"

namespace micropinch {

namespace {

// J: the energies the balance holds now, as BalanceOf names them.
struct Holdings {
  double capacitor, inductance, thermal, kinetic, axialField;
};

Holdings HoldingsOf(const PinchState& s) {
  const double h = s.neckLength;
  return {0.5 * s.capacitance * (s.capacitorVoltage * s.capacitorVoltage),
          0.5 * s.inductance * (s.current * s.current), (s.energy - s.kineticEnergy) * h,
          s.kineticEnergy * h, AxialFieldEnergyPerLength(s) * h};
}

double Closure(const Holdings& now, const EnergyAccounts& a) {
  // The resistive loss left the circuit as heat; added to what is held it is 0 exactly
  // for a bank without resistance.
  const double held =
      now.capacitor + now.inductance + now.thermal + now.kinetic + now.axialField + a.resistiveLoss;
  const double exchanged = a.radiated + a.outflow + a.sweptGas + a.neckChange;
  return (held - a.startEnergy - exchanged) / a.bankEnergy;
}

}  // namespace

double AxialFieldEnergyPerLength(const PinchState& s) {
  return 1e-7 * (s.bzFlux * s.bzFlux) / (8.0 * (s.radius * s.radius));
}

void StartEnergyAccounts(const PinchParameters& params, const PinchState& s, EnergyAccounts& a) {
  a = EnergyAccounts{};
  const double u = 1000.0 * params.U;  // V, as DeriveMixtureAndCircuit charges the bank
  a.bankEnergy = 0.5 * s.capacitance * (u * u);
  const Holdings start = HoldingsOf(s);
  a.startEnergy =
      start.capacitor + start.inductance + start.thermal + start.kinetic + start.axialField;
  a.shellRadius = s.shellRadius;
  a.neckLength = s.neckLength;
  a.energyPerLength = s.energy + AxialFieldEnergyPerLength(s);
  a.current = s.current;
}

void AccountEnergySums(const PinchParameters& params, const PinchState& s, EnergyAccounts& a) {
  const double h = s.neckLength;  // the step's neck length, from its starting radius
  const double hdt = h * s.timeStep;
  a.ohmicHeating += (s.Qcoul + s.Qan) * hdt;
  a.magneticWork += s.Qmag * hdt;
  a.radiated += s.Qrad * hdt;
  a.outflow += s.Qouf * hdt;
  // The step's energy equation adds -6 pi Rs dRs/dt (n(Rs) + pickupDensity) Tp 16.0 dt
  // per length, Rs at the start of the step; dRs/dt dt is the shell edge's move.
  const double rs0 = a.shellRadius;
  const double moved = s.shellRadius - rs0;
  if (moved != 0.0) {
    a.sweptGas += -18.84955592153876 * rs0 * moved *
                  (GasDensity(params, s, rs0) + s.pickupDensity) * s.pickupTemperature * 16.0 * h;
  }
  a.neckChange += a.energyPerLength * (h - a.neckLength);
  // The step's circuit equation takes its drop R0 I with the current of its start.
  if (s.circuitResistance != 0.0) {
    a.resistiveLoss += s.circuitResistance * (a.current * a.current) * s.timeStep;
  }

  // The next step starts where this one ended, after the run loop's stage switch.
  a.shellRadius = s.shellRadius < 0 ? 0.0 : s.shellRadius;
  a.neckLength = h;
  a.energyPerLength = s.energy + AxialFieldEnergyPerLength(s);
  a.current = s.current;
}

void AccountEnergyStep(const PinchParameters& params, const PinchState& s, EnergyAccounts& a) {
  AccountEnergySums(params, s, a);
  const double closure = Closure(HoldingsOf(s), a);
  if (!(std::fabs(closure) <= std::fabs(a.largestClosure))) {
    a.largestClosure = closure;
    a.largestClosureTime = s.time;
  }
}

EnergyBalance BalanceOf(const PinchState& s, const EnergyAccounts& a) {
  const Holdings now = HoldingsOf(s);
  EnergyBalance b;
  b.bank = a.bankEnergy;
  b.capacitor = now.capacitor;
  b.inductance = now.inductance;
  b.thermal = now.thermal;
  b.kinetic = now.kinetic;
  b.axialField = now.axialField;
  b.ohmicHeating = a.ohmicHeating;
  b.magneticWork = a.magneticWork;
  b.radiated = a.radiated;
  b.outflow = a.outflow;
  b.sweptGas = a.sweptGas;
  b.neckChange = a.neckChange;
  b.resistiveLoss = a.resistiveLoss;
  b.closure = Closure(now, a);
  return b;
}

}  // namespace micropinch
