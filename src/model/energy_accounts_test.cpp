#include "model/energy_accounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/step_interval.h"

namespace micropinch {

namespace {

// A run with its energy accounts, stepped as the run loop steps it.
struct AccountedRun {
  explicit AccountedRun(const PinchParameters& params) : p(params) {
    ComputeEscapeLogFactor(s);
    DeriveMixtureAndCircuit(p, s);
    InitializeState(p, s);
    StartEnergyAccounts(p, s, a);
  }
  // Steps until the run stops or the time passes `until` (s); with `longest` > 0 no step is
  // longer than that (s): the step grows by 1.2 from the one before, so capping the one
  // before caps it. Returns the largest |closure| after any step.
  double Run(double until, double longest = 0) {
    double largest = 0;
    while (s.stopCode == 0 && s.time < until) {
      if (longest > 0 && s.timeStep > longest / 1.2) s.timeStep = longest / 1.2;
      const StepStatus status =
          StepInterval(p, s, 1, [&](const PinchState& after) { AccountEnergyStep(p, after, a); });
      EXPECT_TRUE(status.ok()) << status.Message();
      if (!status.ok()) break;
      largest = std::fmax(largest, std::fabs(BalanceOf(s, a).closure));
    }
    return largest;
  }
  EnergyBalance Balance() const { return BalanceOf(s, a); }

  PinchParameters p;
  PinchState s;
  EnergyAccounts a;
};

PinchParameters WithT0(PinchParameters p, double t0) {
  p.t0 = t0;
  return p;
}

PinchParameters WithBz(PinchParameters p, double bz) {
  p.Bz = bz;
  return p;
}

PinchParameters WithR0(PinchParameters p, double r0) {
  p.R0 = r0;
  return p;
}

// The bank charged to U holds C U^2 / 2; at t0 = 0 all of it is in the capacitor, at a
// quarter period all of it in the inductance, and in between the two share it.
TEST(EnergyAccounts, TheBanksEnergyIsInTheCircuitAtTheStart) {
  const PinchParameters d = DeuteriumFocusSetup();
  const double bank = 0.5 * (d.C * 1e-6) * (d.U * 1000.0) * (d.U * 1000.0);  // J
  ASSERT_NEAR(bank, 2733.75, 1e-9);
  AccountedRun atZero(d);
  const EnergyBalance zero = atZero.Balance();
  EXPECT_DOUBLE_EQ(zero.bank, bank);
  EXPECT_EQ(zero.capacitor, zero.bank);
  EXPECT_EQ(zero.inductance, 0.0);
  EXPECT_EQ(zero.closure, 0.0);
  // The column starts at 1 eV: 1.5 * 16 J (Ni + Ne) per cm over the electrode distance.
  EXPECT_GT(zero.thermal, 0.0);
  EXPECT_DOUBLE_EQ(zero.thermal,
                   1.5 * 16.0 * (atZero.s.linearIonDensity + atZero.s.linearElectronDensity) * d.H);
  EXPECT_EQ(zero.kinetic, 0.0);
  EXPECT_DOUBLE_EQ(atZero.a.startEnergy, bank + zero.thermal);

  AccountedRun quarter(WithT0(d, 0.5 * std::numbers::pi / atZero.s.omega));
  EXPECT_NEAR(quarter.Balance().capacitor, 0.0, 1e-12 * bank);
  EXPECT_NEAR(quarter.Balance().inductance, bank, 1e-12 * bank);
  AccountedRun between(WithT0(d, 1.5e-6));
  EXPECT_NEAR(between.Balance().capacitor + between.Balance().inductance, bank, 1e-12 * bank);
  EXPECT_GT(between.Balance().capacitor, 0.1 * bank);
  EXPECT_GT(between.Balance().inductance, 0.1 * bank);
}

// The first step of a run from rest: no motion yet, so no magnetic work; the circuit
// loses what the column gains as Ohmic heating, to first order in the step.
TEST(EnergyAccounts, TheFirstStepMovesOhmicHeatFromTheCircuitIntoTheColumn) {
  AccountedRun run(WithT0(DeuteriumFocusSetup(), 1.5e-6));
  const EnergyBalance before = run.Balance();
  run.Run(0, 0);  // no step: the time is past 0
  ASSERT_EQ(run.s.stepInInterval, 0);
  const StepStatus status = StepInterval(
      run.p, run.s, 1, [&](const PinchState& after) { AccountEnergyStep(run.p, after, run.a); });
  ASSERT_TRUE(status.ok());
  const EnergyBalance b = run.Balance();
  const double circuitLoss = (before.capacitor + before.inductance) - (b.capacitor + b.inductance);
  EXPECT_GT(b.ohmicHeating, 0.0);
  EXPECT_EQ(b.magneticWork, 0.0);  // V = 0 at the start of the step
  EXPECT_NEAR(circuitLoss, b.ohmicHeating, 1e-3 * b.ohmicHeating);
  EXPECT_LT(b.radiated, 0.0);
  EXPECT_LT(b.outflow, 0.0);
  EXPECT_GT(b.sweptGas, 0.0);    // the front moves into the gas
  EXPECT_EQ(b.neckChange, 0.0);  // ALF R = 2 cm is longer than H: the neck is H
  EXPECT_LT(std::fabs(b.closure), 1e-9);
}

// Over whole runs: losses only grow, gains only grow, the energies held stay positive.
TEST(EnergyAccounts, EveryTermKeepsItsSignThroughWholeRuns) {
  for (const PinchParameters& setup :
       {DeuteriumFocusSetup(), IronVacuumSparkSetup(), TrappedIronSetup()}) {
    AccountedRun run(setup);
    EnergyBalance last = run.Balance();
    while (run.s.stopCode == 0) {
      const double current = run.s.current;  // of the start of the step
      ASSERT_TRUE(StepInterval(run.p, run.s, 1, [&](const PinchState& after) {
                    AccountEnergyStep(run.p, after, run.a);
                  }).ok());
      const EnergyBalance b = run.Balance();
      EXPECT_LE(b.radiated, last.radiated);
      EXPECT_LE(b.outflow, last.outflow);
      EXPECT_GE(b.sweptGas, last.sweptGas);
      if (current > 0) {
        EXPECT_GT(b.ohmicHeating, last.ohmicHeating);
      }
      EXPECT_GE(b.capacitor, 0.0);
      EXPECT_GE(b.inductance, 0.0);
      EXPECT_GT(b.thermal, 0.0);
      EXPECT_GE(b.kinetic, 0.0);
      EXPECT_EQ(b.axialField, 0.0);  // Bz = 0
      last = b;
    }
    EXPECT_GT(last.magneticWork, 0.0);  // the pinch compresses the column
    EXPECT_LT(last.capacitor + last.inductance, last.bank);
    EXPECT_LT(std::fabs(run.a.largestClosure), 2e-3);
    EXPECT_GE(std::fabs(run.a.largestClosure), std::fabs(last.closure));
  }
}

// The test of the derivation: the closure is the explicit first-order scheme's
// truncation, so a step capped ten times shorter makes it about ten times smaller. A
// term that were wrong would stay as the step shrinks. The runs include an axial field
// (its energy and the work against it), a start at t0 > 0, and necks that shrink with
// the radius (iron: ALF R < H from the start), where the neck's length change is far
// larger than the closure; and banks with a resistance of 8 mOhm, whose heat is far
// larger than the closure as well (a run from t0 > 0 starts from the damped circuit).
TEST(EnergyAccounts, TheClosureFallsWithTheStepLength) {
  const PinchParameters setups[] = {
      DeuteriumFocusSetup(),
      WithT0(WithBz(DeuteriumFocusSetup(), 3000), 1.0e-6),
      IronVacuumSparkSetup(),
      WithBz(IronVacuumSparkSetup(), 20000),
      TrappedIronSetup(),
      WithR0(DeuteriumFocusSetup(), 8),
      WithR0(WithT0(IronVacuumSparkSetup(), 0), 8),
  };
  for (const PinchParameters& setup : setups) {
    AccountedRun plain(setup);
    plain.Run(1.0);
    // Most of the run, to a moment before its end, which the step length moves a little.
    const double until = setup.t0 + 0.8 * (plain.s.time - setup.t0);
    double coarser = 0;
    for (double longest : {1e-10, 1e-11, 1e-12}) {
      AccountedRun fine(setup);
      const double largest = fine.Run(until, longest);
      SCOPED_TRACE(testing::Message()
                   << "Bz " << setup.Bz << " t0 " << setup.t0 << " Z2 " << setup.Z2nuc << " R0 "
                   << setup.R0 << ", steps up to " << longest << " s");
      EXPECT_GT(largest, 0.0);
      if (coarser > 0) {
        EXPECT_LT(largest, coarser / 5);
        const EnergyBalance b = fine.Balance();
        if (longest < 2e-12) {
          EXPECT_LT(largest, 1e-6);
          if (setup.Bz != 0) {
            EXPECT_GT(std::fabs(b.axialField), 10 * largest * b.bank);
          }
          if (setup.ALF * setup.R < setup.H) {
            EXPECT_GT(std::fabs(b.neckChange), 10 * largest * b.bank);
          }
          if (setup.R0 != 0) {
            EXPECT_GT(b.resistiveLoss, 10 * largest * b.bank);
          } else {
            EXPECT_EQ(b.resistiveLoss, 0.0);
          }
        }
      }
      coarser = largest;
    }
  }
}

}  // namespace

}  // namespace micropinch
