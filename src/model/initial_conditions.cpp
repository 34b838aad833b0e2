/*
 * Builds the state a run starts from, in two passes over the same object. The first turns the
 * parameters into constants of the gas mixture and of the bank's circuit; the second reads those
 * constants to fill the column with gas at 1 eV and to carry the circuit forward to t0. The second
 * pass therefore depends on the first, and it overwrites the charging voltage with the voltage
 * left at t0.
 */
#include "model/initial_conditions.h"

#include <cmath>

#include "model/damped_circuit.h"
#include "model/numeric.h"
#include "model/state_helpers.h"

namespace micropinch {

double EscapeLogFactor() {
  return std::log(1.0 / (1.0 - SafeExp(-1.0)));
}

void ComputeEscapeLogFactor(PinchState& state) {
  state.escapeLogFactor = EscapeLogFactor();
}

void DeriveMixtureAndCircuit(const PinchParameters& params, PinchState& state) {
  const double mb1 = params.mb1;
  const double mb2 = params.mb2;
  // The abundances count molecules, while the fractions below count atoms: 1 % iron (mb 1) in
  // deuterium (mb 2) gives 1.99 atoms per molecule and an iron atom fraction of 0.01 / 1.99 =
  // 0.00503.
  state.atomsPerMolecule = mb1 * params.ksi1 + mb2 * params.ksi2;
  // Kept without the factor pi, so dividing by the square of a later radius gives the axial field
  // there.
  state.bzFlux = params.R * params.R * params.Bz;
  state.atomFraction1 = mb1 * params.ksi1 / state.atomsPerMolecule;
  state.atomFraction2 = mb2 * params.ksi2 / state.atomsPerMolecule;
  // 0.000334 / 2 g is the mass of 1e20 nucleons; A is the mass per molecule.
  state.atomMass1 = (0.000334 / 2.0) * params.A1 / mb1;
  state.atomMass2 = (0.000334 / 2.0) * params.A2 / mb2;
  state.meanAtomMass =
      state.atomMass1 * state.atomFraction1 + state.atomMass2 * state.atomFraction2;
  // 0.0003537e20 molecules per cm^3 and torr.
  state.axisDensity = params.P * 0.0003537 * state.atomsPerMolecule;
  state.inductance = 1e-9 * params.L;
  state.capacitance = 1e-6 * params.C;
  state.capacitorVoltage = 1000.0 * params.U;
  state.omega = 1.0 / std::sqrt(state.inductance * state.capacitance);
  // Amplitude of the undamped current: 13.5 kV on 30 uF and 110 nH gives omega = 5.5e5 per s and
  // about 223 kA.
  state.currentMax = state.capacitorVoltage * state.omega * state.capacitance;
  state.circuitResistance = 1e-3 * params.R0;
  state.radius = params.R;
}

namespace {

struct ComponentTemperatures {
  double caSwitch;  // eV
  double neLike;    // eV
  double liLike;    // eV
};

ComponentTemperatures TemperaturesFor(double z) {
  ComponentTemperatures t;
  // Without the floor the square would rise again below Z = 18; iron gives 8 * 8 = 64 eV,
  // everything up to Z = 19 gives 1 eV.
  const double excess = MaxReal(1.0, z - 18.0);
  t.caSwitch = excess * excess;
  const double z2 = z * z;
  t.neLike = 0.00065 * (z2 * z2);
  t.liLike = z < 15.0 ? 9.66 * t.neLike : 4.2 * t.neLike;
  return t;
}

}  // namespace

void InitializeState(const PinchParameters& params, PinchState& state) {
  state.shellRadius = params.Rs;
  state.time = params.t0;
  state.axialField = params.Bz;

  const ComponentTemperatures c1 = TemperaturesFor(params.Z1nuc);
  state.caSwitchTemperature1 = c1.caSwitch;
  state.neLikeTemperature1 = c1.neLike;
  state.liLikeTemperature1 = c1.liLike;
  const ComponentTemperatures c2 = TemperaturesFor(params.Z2nuc);
  state.caSwitchTemperature2 = c2.caSwitch;
  state.neLikeTemperature2 = c2.neLike;
  state.liLikeTemperature2 = c2.liLike;

  // The shell is filled uniformly with the gas density found at its inner edge.
  state.ionDensity = GasDensity(params, state, params.Rs);
  state.neckLength = params.H;
  state.temperature = 1.0;
  state.pickupTemperature = state.temperature;
  state.velocity = 0;
  state.momentum = 0;
  state.stage = 0;
  state.kineticEnergy = 0;
  // A starting value, not what MeanCharge gives at 1 eV, which for hydrogen is its floor of 0.2.
  state.meanCharge1 = 1.0;
  state.meanCharge2 = 1.0;
  state.linearIonDensity = ShellArea(state) * state.ionDensity;
  state.linearElectronDensity =
      MixtureAverage(state, state.meanCharge1, state.meanCharge2) * state.linearIonDensity;
  state.electronDensity = state.linearElectronDensity / ShellArea(state);
  // In J per cm of column: 16 J is 1 eV for each of 1e20 particles, the unit of the line
  // densities.
  state.energy =
      1.5 * 16.0 * (state.linearIonDensity + state.linearElectronDensity) * state.temperature;
  state.pickupDensity = GasDensity(params, state, params.Rs) *
                        MixtureAverage(state, state.meanCharge1, state.meanCharge2);
  state.neTauInterval = 0;
  state.neTau1 = 0;
  state.neTau2 = 0;
  state.windowTime1 = 0;
  state.windowTime2 = 0;
  state.radEnergy1 = 0;
  state.radEnergy2 = 0;
  if (state.circuitResistance == 0.0) {
    // The circuit has run undamped from the start of the discharge to t0.
    state.current = state.currentMax * std::sin(params.t0 * state.omega);
    state.capacitorVoltage = state.capacitorVoltage * std::cos(params.t0 * state.omega);
  } else {
    // Damped by the bank's resistance, into the inductance L alone.
    const CircuitMoment atT0 =
        DampedCircuitAt(state.capacitorVoltage, state.inductance, state.capacitance,
                        state.circuitResistance, params.t0);
    state.current = atT0.current;
    state.capacitorVoltage = atT0.capacitorVoltage;
  }
  // Each step may grow to 1.2 times the one before, so this also limits the first step, to 1.2e-9
  // s.
  state.timeStep = 1e-9;
}

}  // namespace micropinch
