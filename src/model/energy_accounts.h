#pragma once

#include "model/pinch_parameters.h"
#include "model/pinch_state.h"

namespace micropinch {

// The energy balance of a run, from the model's own equations, in J:
//
//   circuit   C dU/dt = -I,  L dI/dt = U - E h - I dL/dt - R0 I, so
//             d/dt (C U^2/2 + L I^2/2) = -I E h - I^2/2 dL/dt - R0 I^2:
//             the bank loses the Ohmic heating I E h = (Qcoul + Qan) h of the column,
//             the work I^2/2 dL/dt of the pinch force, which is the azimuthal part of Qmag h
//             (dL/dt = -2e-9 V h / r, 0.01 I^2/r the force per length, 1e-7 W per erg/s),
//             and the heat R0 I^2 of its own resistance outside the column;
//   column    dW/dt = Qmag + Qouf + Qcoul + Qan + Qrad + the heat of the swept-up gas,
//             W = thermal + kinetic per unit length (J/cm), times the neck length h;
//   axial     the frozen-in field Bz = bzFlux / r^2 holds 1e-7 bzFlux^2 / (8 r^2) J/cm;
//   field     the part -0.25 r Bz^2 of the force makes Qmag do work on it as well.
//
// So, summed over every step with the step's h and dt, the energy of circuit, column and
// axial field changes by the radiation, the outflow, the heat of the swept-up gas, the
// bank's resistive loss, and by
// (W + axial field energy) times the change of h: the neck length follows ALF r, and the
// per-length energy equation does not say where the energy of a column length leaving the
// neck goes. Whatever else remains is the closure error, the scheme's truncation: each
// explicit first-order step takes the rates at its start, so its circuit energies differ
// from the rates' integral by O(dt^2), and the run by O(dt) per unit time.

// What the balance keeps across steps: fed by AccountEnergyStep after every step.
struct EnergyAccounts {
  double bankEnergy = 0;   // J, C U^2 / 2 of the bank charged to U
  double startEnergy = 0;  // J, capacitor, inductance, column and axial field at t0

  // Cumulated over every step (J): Qx * neckLength * timeStep of each step.
  double ohmicHeating = 0;  // Qcoul + Qan: the column's share of the circuit's energy
  double magneticWork = 0;  // Qmag: positive while the field compresses the column
  double radiated = 0;      // Qrad, <= 0
  double outflow = 0;       // Qouf, <= 0
  double sweptGas = 0;      // >= 0, the heat content of the gas the front sweeps up
  double neckChange = 0;    // (W + axial field energy) times the change of neckLength
  // >= 0, R0 I^2 dt of each step with the current of its start: the heat of the bank's
  // resistance from t0 on (what it took before t0 is the bank's energy that the start
  // energy lacks). 0 for a bank without resistance.
  double resistiveLoss = 0;

  // The closure of largest magnitude after any step, with its time (s).
  double largestClosure = 0;
  double largestClosureTime = 0;

  // The state at the end of the step before, as the next step starts from it.
  double shellRadius = 0;      // cm, after the run loop's stage switch
  double neckLength = 0;       // cm
  double energyPerLength = 0;  // J/cm, W plus the axial field energy
  double current = 0;          // A
};

// The energies of one moment, in J, and the closure.
struct EnergyBalance {
  double bank = 0;        // C U^2 / 2
  double capacitor = 0;   // C Uc^2 / 2 now
  double inductance = 0;  // L I^2 / 2 now, the whole circuit inductance with the column's
  double thermal = 0;     // (energy - kineticEnergy) * neckLength
  double kinetic = 0;     // kineticEnergy * neckLength
  double axialField = 0;  // the axial field's energy inside the column over the neck
  double ohmicHeating = 0;
  double magneticWork = 0;
  double radiated = 0;
  double outflow = 0;
  double sweptGas = 0;
  double neckChange = 0;
  double resistiveLoss = 0;
  // (capacitor + inductance + thermal + kinetic + axialField + resistiveLoss - startEnergy
  // - radiated - outflow - sweptGas - neckChange) / bank.
  double closure = 0;
};

// 1e-7 bzFlux^2 / (8 r^2), J/cm: the axial field's energy per length inside the column.
double AxialFieldEnergyPerLength(const PinchState& state);

// Starts the accounts from the state InitializeState made.
void StartEnergyAccounts(const PinchParameters& params, const PinchState& state,
                         EnergyAccounts& accounts);

// Adds the step just taken; `state` is as the step left it, before the run loop's stage
// switch. Reads the state only, allocates nothing.
void AccountEnergyStep(const PinchParameters& params, const PinchState& state,
                       EnergyAccounts& accounts);

// The step's sums alone, as AccountEnergyStep adds them, without the search for the
// largest closure (largestClosure and largestClosureTime stay): for a run that reads only
// the balance of its rows (BalanceOf), at a fraction of the cost.
void AccountEnergySums(const PinchParameters& params, const PinchState& state,
                       EnergyAccounts& accounts);

// The balance of the state now.
EnergyBalance BalanceOf(const PinchState& state, const EnergyAccounts& accounts);

}  // namespace micropinch
