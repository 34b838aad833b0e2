#pragma once

#include "model/pinch_parameters.h"

namespace micropinch {

// Realistic parameter sets for tests and benchmarks. A and mb follow the model's
// convention (A is the mass per molecule): deuterium A = 4, mb = 2; iron vapour A = 56,
// mb = 1. An absent component keeps non-zero data with abundance 0.

// A small deuterium plasma focus (UNU/ICTP-like bank: 30 uF, 13.5 kV, 110 nH, 3 torr),
// starting from an ionized shell 0.5 cm thick.
inline PinchParameters DeuteriumFocusSetup() {
  PinchParameters p;
  p.Z1nuc = 1, p.A1 = 4, p.mb1 = 2, p.ksi1 = 1;
  p.Z2nuc = 1, p.A2 = 4, p.mb2 = 2, p.ksi2 = 0;
  p.Out = 1;
  p.P = 3, p.H = 1, p.R = 1, p.U = 13.5, p.L = 110, p.C = 30, p.ALF = 2, p.im = 10, p.Bz = 0;
  p.Rdist = 1, p.Rs = 0.5, p.t0 = 0;
  p.T1low = 200, p.T1up = 500, p.T2low = 500, p.T2up = 5000;
  return p;
}

// A vacuum-spark-like discharge: a thin deuterium column with 1 % iron vapour.
// Iron is component 2, so the table's trapping mark and optical depth are iron's.
inline PinchParameters IronVacuumSparkSetup() {
  PinchParameters p;
  p.Z1nuc = 1, p.A1 = 4, p.mb1 = 2, p.ksi1 = 0.99;
  p.Z2nuc = 26, p.A2 = 56, p.mb2 = 1, p.ksi2 = 0.01;
  p.Out = 1;
  p.P = 10, p.H = 0.5, p.R = 0.1, p.U = 20, p.L = 50, p.C = 10, p.ALF = 1, p.im = 10, p.Bz = 0;
  p.Rdist = 0.1, p.Rs = 0.05, p.t0 = 0;
  p.T1low = 200, p.T1up = 500, p.T2low = 500, p.T2up = 5000;
  return p;
}

// A dense deuterium-iron mixture (half the molecules iron) on a low-inductance bank: the
// iron lines are trapped ("+") through most of the run.
inline PinchParameters TrappedIronSetup() {
  PinchParameters p;
  p.Z1nuc = 1, p.A1 = 4, p.mb1 = 2, p.ksi1 = 0.5;
  p.Z2nuc = 26, p.A2 = 56, p.mb2 = 1, p.ksi2 = 0.5;
  p.Out = 1;
  p.P = 30, p.H = 0.5, p.R = 0.2, p.U = 20, p.L = 5, p.C = 10, p.ALF = 1, p.im = 10, p.Bz = 0;
  p.Rdist = 0.2, p.Rs = 0, p.t0 = 0;
  p.T1low = 200, p.T1up = 500, p.T2low = 500, p.T2up = 5000;
  return p;
}

}  // namespace micropinch
