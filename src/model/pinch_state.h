#pragma once

#include <cstdint>

namespace micropinch {

// Everything the model computes: constants derived from the parameters, the evolving
// state of the plasma column and of the circuit, the quantities of the last step that the
// table and the plots show, and the accumulators of the run summary.
//
// Units: cm, s, eV, A, V, H, F, gauss, dyn/cm. Particle densities are scaled by 1e20
// (1e20 cm^-3 for volume densities, 1e20 cm^-1 for linear ones); masses are g per 1e20
// atoms; energies per unit length J/cm, powers per unit length W/cm; 1e20 particles at
// 1 eV carry 16.0 J.
//
// All fields start at zero (texts empty); DeriveMixtureAndCircuit and InitializeState
// fill them, AdvanceStep advances them.
struct PinchState {
  // Constants derived from the parameters (DeriveMixtureAndCircuit, InitializeState).
  double atomsPerMolecule = 0;      // mean atoms per molecule of the mixture
  double atomFraction1 = 0;         // share of all atoms in component 1
  double atomFraction2 = 0;         // share of all atoms in component 2
  double atomMass1 = 0;             // g per 1e20 atoms of component 1
  double atomMass2 = 0;             // g per 1e20 atoms of component 2
  double meanAtomMass = 0;          // g per 1e20 atoms of the mixture
  double axisDensity = 0;           // 1e20 cm^-3, atom density of the gas at the axis
  double bzFlux = 0;                // G*cm^2, Bz*R^2, conserved while the field is frozen in
  double escapeLogFactor = 0;       // -ln(1 - e^-1), set when the menu starts
  double caSwitchTemperature1 = 0;  // eV, where the collisional coefficient changes
  double caSwitchTemperature2 = 0;  // eV
  double neLikeTemperature1 = 0;    // eV, component 1 keeps 10 bound electrons
  double neLikeTemperature2 = 0;    // eV
  double liLikeTemperature1 = 0;    // eV, component 1 keeps 3 bound electrons
  double liLikeTemperature2 = 0;    // eV
  double omega = 0;                 // 1/s, angular frequency of the undamped circuit
  double currentMax = 0;            // A, peak current of the undamped circuit
  double capacitance = 0;           // F, battery capacitance
  double circuitResistance = 0;     // ohm, the bank's resistance R0 outside the column

  // Evolving state of column and circuit.
  double time = 0;                   // s since the start of the discharge
  double timeStep = 0;               // s, the current integration step
  int16_t stage = 0;                 // 0 shell stage, 1 column stage
  double radius = 0;                 // cm, outer radius of the column
  double shellRadius = 0;            // cm, inner radius of the ionized shell
  double velocity = 0;               // cm/s, dr/dt (negative while compressing)
  double momentum = 0;               // g*cm/s per cm, radial momentum per unit length
  double linearIonDensity = 0;       // 1e20 cm^-1, Ni
  double linearElectronDensity = 0;  // 1e20 cm^-1, Ne
  double ionDensity = 0;             // 1e20 cm^-3, ni
  double electronDensity = 0;        // 1e20 cm^-3, ne
  double temperature = 0;            // eV, electrons and ions alike
  double meanCharge1 = 0;            // mean ion charge of component 1
  double meanCharge2 = 0;            // mean ion charge of component 2
  double energy = 0;                 // J/cm, thermal plus kinetic
  double kineticEnergy = 0;          // J/cm, of the radial motion
  double neckLength = 0;             // cm, min(H, ALF*r)
  double axialField = 0;             // G, bzFlux / r^2
  double pickupTemperature = 0;      // eV, at which swept-up gas joins the plasma
  double pickupDensity = 0;          // 1e20 cm^-3, of the swept-up material
  double current = 0;                // A
  double capacitorVoltage = 0;       // V
  double inductance = 0;             // H, circuit including the column

  // Quantities of the last step, read by the table and the plots. Powers in W/cm; Qouf
  // and Qrad are losses and therefore negative.
  double Qcoul = 0;                // Ohmic heating through Coulomb collisions
  double Qan = 0;                  // Ohmic heating through anomalous resistivity
  double Qmag = 0;                 // work of the magnetic force
  double Qouf = 0;                 // energy carried out through the ends of the neck
  double Qrad = 0;                 // radiation of both components
  const char* anomalousMark = "";  // " +" or " -" (points to a string literal)
  char trappingMark = '\0';        // ' ', '+' or '-'; '\0' before the first step
  // The mark of each component's own radiation in the last step: trappingMark is the
  // one of the component evaluated last, so a mixture whose second component is
  // hydrogen-like shows its blank even while the first one's lines are trapped. '\0'
  // for a component that is absent, and before the first step.
  char componentTrappingMarks[2] = {'\0', '\0'};
  double opticalDepth = 0;    // emitting layer in photon mean free paths
  double caRatio = 0;         // collisional-to-radiative coefficient
  double beta = 0;            // ne * caRatio / escapeLogFactor
  double neTauIncrement = 0;  // cm^-3*s, ne*dt of the last step
  double neTauInterval = 0;   // cm^-3*s, ne*dt summed over the output interval

  // Run-summary accumulators over the two temperature windows.
  double radEnergy1 = 0;   // J, radiated by the neck (negative: a loss)
  double radEnergy2 = 0;   // J
  double windowTime1 = 0;  // s spent in the window
  double windowTime2 = 0;  // s
  double neTau1 = 0;       // cm^-3*s
  double neTau2 = 0;       // cm^-3*s

  // Run control.
  int16_t stopCode = 0;        // 0 running; 1 CUR < 0; 2 R < 1e-5 cm; 3 T > 50 keV; 4 user
  int16_t stepInInterval = 0;  // 1 to im

  // Intermediate values of the last step, kept for inspection only.
  double thermalSpeed = 0;       // cm/s, ion thermal speed vT
  double soundSpeed = 0;         // cm/s
  double axialLossRate = 0;      // 1/s
  double neckLossRate = 0;       // 1/s, zero in the shell stage
  double lossRate = 0;           // 1/s, particle loss rate nu
  double shellFrontSpeed = 0;    // cm/s, dRs/dt (zero in the column stage)
  double driftRatio = 0;         // electron drift speed over ion thermal speed
  double anomalousRate = 0;      // 1/s, anomalous collision rate
  double coulombRate = 0;        // 1/s, Coulomb collision rate
  double conductivity = 0;       // model units: 2.2e18 * ne / collision rate
  double electricField = 0;      // V/cm
  double magneticForce = 0;      // dyn/cm, positive = compressing
  double pressure = 0;           // J/cm^3
  double ohmicPower = 0;         // W/cm
  double largestPower = 0;       // W/cm, the largest of |Qmag|, |Qouf|, |Q|, |Qrad|
  double powerBalance = 0;       // W/cm
  double momentumIncrement = 0;  // g*cm/s per cm
  double inductanceRate = 0;     // H/s
  double columnVoltage = 0;      // V
  double currentRate = 0;        // A/s
  int temperaturePasses = 0;     // passes of the last temperature iteration

  // Intermediate values of the last radiation call that got so far.
  double bremsPower = 0;      // W/cm
  double linePower = 0;       // W/cm, optically thin
  double lineEnergy = 0;      // eV, mean line photon energy
  double absorptionTime = 0;  // s
  double lineWidthSpeed = 0;  // cm/s
  double photonPath = 0;      // cm, photon mean free path
  double escapeRadius = 0;    // cm
  double boundElectrons = 0;  // Z minus the mean charge

  // T / tNe of each component as the last pass of the temperature iteration formed it
  // (its mean charge below the Ne-like temperature), with the T and tNe it is of: the
  // line photon energy of the next step needs the same quotient. Not results; a
  // quotient is used only where its T and tNe are the state's, bit for bit.
  struct NeLikeRatio {
    bool formed = false;
    double T = 0, tNe = 0;  // eV
    double ratio = 0;       // T / tNe
  };
  NeLikeRatio neLikeRatio1, neLikeRatio2;
};

}  // namespace micropinch
