/*
 * Checks the starting state against values worked out by hand. Most tests take the menu's example,
 * change a few parameters and run either the derivation alone or the whole start sequence through
 * the fixture. Constants of the mixture and circuit come first, then the column as a full disc and
 * as a shell, then the circuit at t0. A parameterized table at the end covers the temperatures
 * that depend on nuclear charge.
 */
#include "model/initial_conditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "model/example_setups.h"

namespace micropinch {

namespace {

constexpr double kPi = 3.141592653589793;

// The setup of the menu's worked example: 100 nH, 1 uF, 10 kV, 1 torr of a diatomic gas.
PinchParameters MenuExample() {
  PinchParameters p;
  p.Z1nuc = 1, p.A1 = 4, p.mb1 = 2, p.ksi1 = 1;
  // The second component has no share of the mixture, but its mb2 stays nonzero because its atom
  // mass is divided by it.
  p.Z2nuc = 1, p.A2 = 4, p.mb2 = 2, p.ksi2 = 0;
  // Rs, t0 and Bz are left at the defaults of PinchParameters; tests that depend on the shell or
  // the field set their own.
  p.P = 1, p.H = 1, p.R = 1, p.U = 10, p.L = 100, p.C = 1, p.ALF = 2, p.Rdist = 0.5;
  return p;
}

class InitialConditionsTest : public ::testing::Test {
 protected:
  // Runs the three steps in the order a real run needs: InitializeState reads the densities,
  // fractions and voltage that DeriveMixtureAndCircuit leaves in the state. The parameters are
  // copied first so that both steps see the same set.
  void Start(const PinchParameters& p) {
    params_ = p;
    ComputeEscapeLogFactor(state_);
    DeriveMixtureAndCircuit(params_, state_);
    InitializeState(params_, state_);
  }
  PinchParameters params_;
  PinchState state_;
};

TEST(EscapeLogFactor, IsMinusLnOfOneMinusOneOverE) {
  EXPECT_DOUBLE_EQ(EscapeLogFactor(), 0.45867514538708193);
  PinchState state;
  // The stored factor has to be the very double the function returns, hence the exact comparison.
  ComputeEscapeLogFactor(state);
  EXPECT_EQ(state.escapeLogFactor, EscapeLogFactor());
}

TEST_F(InitialConditionsTest, MenuExampleGivesItsQuarterPeriodAndPeakCurrent) {
  // Only the derivation runs here, so capacitorVoltage is still the full 10 kV, not yet turned
  // into its value at t0.
  PinchState& s = state_;
  DeriveMixtureAndCircuit(MenuExample(), s);
  // sqrt(L*C) = sqrt(1e-7 H * 1e-6 F) = 3.1623e-7 s; T/4 = pi/2 * that = 0.4967 us.
  EXPECT_NEAR(1570796.3267948965 / s.omega, 0.49673, 1e-5);
  // Peak current U*sqrt(C/L) = 1e4 V * sqrt(10) = 31623 A.
  EXPECT_NEAR(s.currentMax, 31622.78, 0.01);
  // 1 torr of molecules with 2 atoms: 2 * 0.0003537e20 atoms/cm^3.
  EXPECT_DOUBLE_EQ(s.axisDensity, 0.0007074);
  EXPECT_DOUBLE_EQ(s.atomsPerMolecule, 2.0);
  EXPECT_EQ(s.atomFraction1, 1.0);
  EXPECT_EQ(s.atomFraction2, 0.0);
  EXPECT_DOUBLE_EQ(s.atomMass1, 0.000334);  // 1e20 deuterium atoms: 0.000167 g * 4 / 2
  EXPECT_DOUBLE_EQ(s.meanAtomMass, 0.000334);
  EXPECT_DOUBLE_EQ(s.inductance, 1e-7);
  EXPECT_DOUBLE_EQ(s.capacitance, 1e-6);
  EXPECT_EQ(s.capacitorVoltage, 10000.0);
  EXPECT_EQ(s.radius, 1.0);
}

// The molecule shares 0.25 and 0.75 differ from the atom shares 0.4 and 0.6 because the first gas
// has two atoms per molecule. Weighting the masses by molecule shares would give 0.0070975 in
// place of 0.0057448.
TEST_F(InitialConditionsTest, MixtureOfDeuteriumAndIronWeighsAtomsNotMolecules) {
  PinchParameters p = MenuExample();
  p.ksi1 = 0.25, p.mb1 = 2, p.A1 = 4;  // D2 molecules
  p.ksi2 = 0.75, p.mb2 = 1, p.A2 = 56, p.Z2nuc = 26;
  p.R = 0.5, p.Bz = 1000;
  DeriveMixtureAndCircuit(p, state_);
  // Atoms per molecule 0.5 + 0.75 = 1.25, of which 0.5/1.25 = 0.4 deuterium.
  EXPECT_DOUBLE_EQ(state_.atomsPerMolecule, 1.25);
  EXPECT_DOUBLE_EQ(state_.atomFraction1, 0.4);
  EXPECT_DOUBLE_EQ(state_.atomFraction2, 0.6);
  EXPECT_DOUBLE_EQ(state_.atomMass2, 0.009352);  // 56 * 0.000167 g
  EXPECT_DOUBLE_EQ(state_.meanAtomMass, 0.4 * 0.000334 + 0.6 * 0.009352);
  EXPECT_DOUBLE_EQ(state_.bzFlux, 250.0);  // (0.5 cm)^2 * 1000 G
}

TEST_F(InitialConditionsTest, FullyIonizedColumnStartsAsADiscInTheShellStage) {
  PinchParameters p = MenuExample();
  // With no inner radius the shell is the whole disc, and its density is the one on the axis.
  p.Rs = 0;
  Start(p);
  const PinchState& s = state_;
  EXPECT_EQ(s.stage, 0);
  EXPECT_EQ(s.ionDensity, s.axisDensity);
  const double ni = 0.0007074 * kPi;  // disc of 1 cm radius
  EXPECT_DOUBLE_EQ(s.linearIonDensity, ni);
  EXPECT_DOUBLE_EQ(s.linearElectronDensity, ni);
  EXPECT_DOUBLE_EQ(s.electronDensity, 0.0007074);
  // 1.5 * 16 J * (Ni + Ne) * 1 eV with Ne = Ni.
  EXPECT_DOUBLE_EQ(s.energy, 48.0 * ni);
  EXPECT_EQ(s.temperature, 1.0);
  EXPECT_EQ(s.pickupTemperature, 1.0);
  EXPECT_DOUBLE_EQ(s.pickupDensity, 0.0007074);
  EXPECT_EQ(s.meanCharge1, 1.0);
  EXPECT_EQ(s.meanCharge2, 1.0);
  EXPECT_EQ(s.neckLength, 1.0);
  EXPECT_EQ(s.timeStep, 1e-9);
  EXPECT_EQ(s.velocity, 0.0);
  EXPECT_EQ(s.momentum, 0.0);
  EXPECT_EQ(s.kineticEnergy, 0.0);
  // InitializeState does not assign this mark, so the value comes from how PinchState is
  // constructed.
  EXPECT_EQ(s.trappingMark, '\0');
}

TEST_F(InitialConditionsTest, ShellIsFilledWithTheDensityAtItsInnerEdge) {
  PinchParameters p = MenuExample();
  p.Rs = 0.5;  // Rdist = 0.5: the density there is axisDensity / e
  p.t0 = 1e-7;
  p.Bz = 300;
  Start(p);
  const double edge = 0.0007074 * std::exp(-1.0);
  EXPECT_DOUBLE_EQ(state_.ionDensity, edge);
  // The ring between 0.5 and 1 cm has the area pi * (1 - 0.25) = 0.75 pi.
  EXPECT_DOUBLE_EQ(state_.linearIonDensity, 0.75 * kPi * edge);
  // Equals the gas density because each atom starts with a charge of 1.
  EXPECT_DOUBLE_EQ(state_.pickupDensity, edge);
  EXPECT_EQ(state_.shellRadius, 0.5);
  EXPECT_EQ(state_.time, 1e-7);
  EXPECT_EQ(state_.axialField, 300.0);
}

TEST_F(InitialConditionsTest, CircuitHasRunUndampedUntilT0) {
  PinchParameters p = MenuExample();
  Start(p);
  // The default t0 is expected to be 0, where the sine is exactly 0 and the cosine exactly 1, so
  // exact comparison works.
  EXPECT_EQ(state_.current, 0.0);
  EXPECT_EQ(state_.capacitorVoltage, 10000.0);

  PinchParameters quarter = MenuExample();
  // A separate state supplies omega first, because the t0 of a quarter period, (pi / 2) / omega,
  // has to be known before the run is started.
  PinchState derived;
  DeriveMixtureAndCircuit(quarter, derived);
  quarter.t0 = 0.5 * kPi / derived.omega;
  // Starts again from a fresh state, so that nothing from the run at t0 = 0 can carry over into
  // these checks.
  state_ = PinchState{};
  Start(quarter);
  // In doubles the cosine of pi/2 comes out tiny rather than zero, so both checks allow one part
  // in 1e9: about 3e-5 A and 1e-5 V.
  EXPECT_NEAR(state_.current, derived.currentMax, 1e-9 * derived.currentMax);
  EXPECT_NEAR(state_.capacitorVoltage, 0.0, 1e-9 * 10000.0);
}

// One table row: a nuclear charge and the three temperatures expected for it.
struct ComponentCase {
  double z;
  double caSwitch;  // eV
  double neLike;    // eV
  double liLike;    // eV
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the row by its Z in a
// failure message.
void PrintTo(const ComponentCase& c, std::ostream* os) {
  *os << "Z=" << c.z;
}

class ComponentTemperatures : public ::testing::TestWithParam<ComponentCase> {};

// Both components get the same charge, so one row checks the two sets of fields and would expose
// one being filled from the other's temperatures. The rows straddle the switches: from Z = 14.9 to
// 15 liLike falls from 309.5 to 138.2 as its factor changes, and caSwitch is still 1 at Z = 19 but
// 4 at Z = 20.
TEST_P(ComponentTemperatures, FollowTheNuclearCharge) {
  const ComponentCase& c = GetParam();
  PinchParameters p = MenuExample();
  p.Z1nuc = c.z;
  p.Z2nuc = c.z;
  PinchState s;
  DeriveMixtureAndCircuit(p, s);
  InitializeState(p, s);
  EXPECT_DOUBLE_EQ(s.caSwitchTemperature1, c.caSwitch);
  EXPECT_DOUBLE_EQ(s.neLikeTemperature1, c.neLike);
  EXPECT_DOUBLE_EQ(s.liLikeTemperature1, c.liLike);
  EXPECT_DOUBLE_EQ(s.caSwitchTemperature2, c.caSwitch);
  EXPECT_DOUBLE_EQ(s.neLikeTemperature2, c.neLike);
  EXPECT_DOUBLE_EQ(s.liLikeTemperature2, c.liLike);
}

// neLike = 0.00065 Z^4; liLike = 9.66 neLike below Z = 15, 4.2 neLike from 15 on;
// caSwitch = (Z - 18)^2, at least 1.
INSTANTIATE_TEST_SUITE_P(Table, ComponentTemperatures,
                         ::testing::Values(ComponentCase{1, 1, 0.00065, 0.006279},
                                           ComponentCase{10, 1, 6.5, 62.79},
                                           ComponentCase{14.9, 1, 32.037486065, 309.4821153879},
                                           ComponentCase{15, 1, 32.90625, 138.20625},
                                           ComponentCase{19, 1, 84.70865, 355.77633},
                                           ComponentCase{20, 4, 104.0, 436.8},
                                           ComponentCase{26, 64, 297.0344, 1247.54448}));

}  // namespace

}  // namespace micropinch
