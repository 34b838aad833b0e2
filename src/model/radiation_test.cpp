#include "model/radiation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/time_step.h"

namespace micropinch {

namespace {

constexpr double kEscapeLog = 0.45867514538708193;

// LinePhotonEnergy --------------------------------------------------------------

struct EnergyJoin {
  double at;      // multiple of tNe
  double energy;  // multiple of tNe
};

void PrintTo(const EnergyJoin& c, std::ostream* os) {
  *os << "T=" << c.at << " tNe";
}

class LinePhotonEnergyJoins : public ::testing::TestWithParam<EnergyJoin> {};

// Iron with tNe = 100 eV, far below the cap 10 Z^2 = 6760 eV.
TEST_P(LinePhotonEnergyJoins, PiecesMeetWithoutAJump) {
  const EnergyJoin& j = GetParam();
  const double tNe = 100, t = j.at * tNe;
  EXPECT_NEAR(LinePhotonEnergy(t * (1 - 1e-12), tNe, 26), j.energy * tNe, 1e-6);
  EXPECT_NEAR(LinePhotonEnergy(t, tNe, 26), j.energy * tNe, 1e-6);
  EXPECT_NEAR(LinePhotonEnergy(t * (1 + 1e-12), tNe, 26), j.energy * tNe, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, LinePhotonEnergyJoins,
                         ::testing::Values(EnergyJoin{0.5, 0.5}, EnergyJoin{1, 2},
                                           EnergyJoin{2, 2.4}, EnergyJoin{4, 2.4},
                                           EnergyJoin{6, 13.2}));

TEST(LinePhotonEnergy, InsideThePiecesAndCapped) {
  EXPECT_DOUBLE_EQ(LinePhotonEnergy(25, 100, 26), 37.5);    // 2 T (1 - 1/4)
  EXPECT_DOUBLE_EQ(LinePhotonEnergy(75, 100, 26), 112.5);   // 2 T^2 / tNe
  EXPECT_DOUBLE_EQ(LinePhotonEnergy(150, 100, 26), 240.0);  // (2.8 - 1.2) T
  EXPECT_DOUBLE_EQ(LinePhotonEnergy(300, 100, 26), 270.0);  // (1.8 - 0.9) T
  EXPECT_DOUBLE_EQ(LinePhotonEnergy(500, 100, 26), 700.0);  // (4 - 2.6) T
  EXPECT_DOUBLE_EQ(LinePhotonEnergy(1000, 100, 26), 2200.0);
  EXPECT_EQ(LinePhotonEnergy(1e5, 100, 26), 6760.0);  // 10 Z^2
  EXPECT_EQ(LinePhotonEnergy(1000, 100, 5), 250.0);
}

// EscapeRadius ------------------------------------------------------------------

TEST(EscapeRadius, ThinLayerWithWeakCollisionsDoesNotTrap) {
  EXPECT_EQ(EscapeRadius(1.0, 0.0, 0.5, 1.0, 2.0), 0.0);  // tau^2 beta = 0.25, beta = 1
}

TEST(EscapeRadius, StrongCollisionsInAThinLayerGiveOnePhotonPath) {
  EXPECT_EQ(EscapeRadius(1.0, 0.0, 0.1, 4.0, 10.0), 10.0);  // tau^2 beta = 0.04, beta > 1
}

TEST(EscapeRadius, ColumnTrapsOutToRTimesRootTauTimesBetaToTheQuarter) {
  // Rs = 0: sqrt(r * tau * sqrt(r^2 beta)) = r * sqrt(tau) * beta^(1/4) = 0.1 * 2 * 2.
  EXPECT_DOUBLE_EQ(EscapeRadius(0.1, 0.0, 4.0, 16.0, 0.025), 0.4);
}

TEST(EscapeRadius, PhotonPathWinsOverAShorterEscapeRadius) {
  // tau^2 beta = 4 > 1: r sqrt(tau) beta^(1/4) = 0.1414, below the path 0.2.
  EXPECT_DOUBLE_EQ(EscapeRadius(0.1, 0.0, 0.5, 16.0, 0.2), 0.2);
}

// r = 1.25, Rs = 0.75: r^2 - Rs^2 = 1, r + Rs = 2.
TEST(EscapeRadius, ThickShellKeepsTheColumnForm) {
  // sqrt(2 * 2 * sqrt(1 * 4)) = sqrt(8); half of it (1.41) is not below Rs.
  EXPECT_DOUBLE_EQ(EscapeRadius(1.25, 0.75, 2.0, 4.0, 0.25), std::sqrt(8.0));
}

TEST(EscapeRadius, ThinShellTakesTheSlabForm) {
  // tau^2 beta = 1.21: the column form sqrt(2 * 1.1) = 1.483 halves to 0.742 < 0.75, so
  // Re = 1.21 * 1 * 2^2 / (8 * 0.75^3) + 0.75 = 4.84 / 3.375 + 0.75.
  EXPECT_DOUBLE_EQ(EscapeRadius(1.25, 0.75, 1.1, 1.0, 0.25), 4.84 / 3.375 + 0.75);
}

// ComponentRadiation ------------------------------------------------------------

// Component 1 hydrogen, component 2 iron with round constants set directly in the state:
// tNe = 100 eV, tLi = 400 eV, caSwitch = 64 eV.
class ComponentRadiationTest : public ::testing::Test {
 protected:
  ComponentRadiationTest() {
    params_.Z1nuc = 1;
    params_.Z2nuc = 26;
    s_.escapeLogFactor = kEscapeLog;
    s_.meanCharge1 = 1;
    s_.meanCharge2 = 20;
    s_.caSwitchTemperature1 = 1, s_.neLikeTemperature1 = 0.00065, s_.liLikeTemperature1 = 0.006279;
    s_.caSwitchTemperature2 = 64, s_.neLikeTemperature2 = 100, s_.liLikeTemperature2 = 400;
    // Sentinels: a call that does not reach a diagnostic must leave it alone.
    s_.trappingMark = '?';
    s_.opticalDepth = -7, s_.caRatio = -7, s_.beta = -7;
  }
  void Plasma(double T, double ne, double ni, double Ni, double r, double rs) {
    s_.temperature = T, s_.electronDensity = ne, s_.ionDensity = ni;
    s_.linearIonDensity = Ni, s_.radius = r, s_.shellRadius = rs;
  }
  double Radiate(double z, double x, double vT = 1e6) {
    return ComponentRadiation(params_, s_, z, x, vT);
  }
  PinchParameters params_;
  PinchState s_;
};

TEST_F(ComponentRadiationTest, HydrogenRadiatesBremsstrahlungOnly) {
  Plasma(100, 3, 3, 2, 0.01, 0);
  // 1.5e8 * 1^2 * sqrt(100) * Ni 2 * x 0.5 * ne 3 = 4.5e9 W/cm, below the cap 6.3e11.
  EXPECT_DOUBLE_EQ(Radiate(1, 0.5), 4.5e9);
  EXPECT_EQ(s_.trappingMark, ' ');
  EXPECT_EQ(s_.opticalDepth, -7);
  EXPECT_EQ(s_.beta, -7);
}

TEST_F(ComponentRadiationTest, BlackBodyCapsBremsstrahlungOfAColdDenseColumn) {
  Plasma(1, 100, 100, 100, 0.01, 0);
  // 1.5e8 * 100 * 100 = 1.5e12 against 2 pi 1e5 * 0.01 cm * 1 eV^4 = 6283.19 W/cm.
  EXPECT_DOUBLE_EQ(Radiate(1, 1), 6283.185307179587);
}

TEST_F(ComponentRadiationTest, AbsentComponentRadiatesNothingAndLeavesTheDiagnostics) {
  Plasma(200, 96, 4.8, 0.0015, 0.01, 0);
  s_.linePower = 5;
  EXPECT_EQ(Radiate(26, 0.99e-9), 0.0);
  EXPECT_EQ(s_.linePower, 0.0);
  EXPECT_EQ(s_.trappingMark, '?');
  EXPECT_EQ(s_.opticalDepth, -7);
  EXPECT_EQ(s_.caRatio, -7);
  EXPECT_EQ(s_.beta, -7);
  EXPECT_GT(Radiate(26, 1e-9), 0.0);  // 1e-9 is present
}

TEST_F(ComponentRadiationTest, TrappedIronColumnByHand) {
  Plasma(200, 96, 4.8, 0.0015, 0.01, 0);
  s_.stage = 1;
  s_.velocity = -1e6;
  const double x = 0.5;
  const double total = Radiate(26, x, 1e6);
  // T = 2 tNe: E = (1.8 - 0.3 * 2) * 200 = 240 eV. T >= 0.15 Z^2 = 101.4 eV, so the
  // thin line power is 4e11 * 26^4 * 96 * 0.0015 * 0.5 / 200 = 456976 * 1.44e8.
  const double line = 456976 * 1.44e8;
  const double brems = 1.5e8 * 400 * std::sqrt(200.0) * 0.0015 * 0.5 * 96;
  // 6 bound electrons: all of x absorbs. Absorption time 6e-15 * 240 / (0.01 * 0.5 * 4.8)
  // = 6e-11 s; line width speed min(|V| = 1e6, r / 6e-11) + vT = 2e6 cm/s; path 1.2e-4 cm.
  const double tau = 0.01 / 1.2e-4;
  const double ca = 2.3e7 / (240.0 * 240.0 * 200.0 * std::sqrt(200.0));  // T above 64 eV
  const double beta = 96 * ca / kEscapeLog;
  const double re = 0.01 * std::sqrt(tau) * std::sqrt(std::sqrt(beta));  // column form
  EXPECT_DOUBLE_EQ(s_.lineEnergy, 240.0);
  EXPECT_DOUBLE_EQ(s_.linePower, line);
  EXPECT_DOUBLE_EQ(s_.bremsPower, brems);
  EXPECT_DOUBLE_EQ(s_.absorptionTime, 6e-11);
  EXPECT_DOUBLE_EQ(s_.lineWidthSpeed, 2e6);
  EXPECT_DOUBLE_EQ(s_.photonPath, 1.2e-4);
  EXPECT_DOUBLE_EQ(s_.opticalDepth, tau);
  EXPECT_DOUBLE_EQ(s_.caRatio, ca);
  EXPECT_DOUBLE_EQ(s_.beta, beta);
  EXPECT_NEAR(s_.escapeRadius, re, 1e-13 * re);
  EXPECT_EQ(s_.boundElectrons, 6.0);
  EXPECT_EQ(s_.trappingMark, '+');
  // The line power is cut by (r^2 / Re^2) * sqrt(r / Re).
  const double trapped = line * (0.01 * 0.01) / (re * re) * std::sqrt(0.01 / re);
  EXPECT_NEAR(total, trapped + brems, 1e-12 * total);
}

// The time step hands in the root of the temperature that it has formed itself: the
// result and every diagnostic are the same, bit for bit, as when the call forms it.
TEST_F(ComponentRadiationTest, TheRootOfTheTemperatureHandedInGivesTheSameAsFormingIt) {
  struct Case {
    double T, ne, ni, Ni, r, rs, Z, x;
    int16_t stage;
  };
  for (const Case& c :
       {Case{200, 96, 4.8, 0.0015, 0.01, 0, 26, 0.5, 1},
        Case{200, 0.96, 0.048, 0.0015, 0.01, 0, 26, 0.5, 1},
        Case{0.7, 3, 3, 0.2, 0.1, 0.05, 26, 0.01, 0}, Case{100, 3, 3, 2, 0.01, 0, 1, 0.5, 0}}) {
    Plasma(c.T, c.ne, c.ni, c.Ni, c.r, c.rs);
    s_.stage = c.stage;
    s_.velocity = -1e6;
    const double formed = Radiate(c.Z, c.x, 1e6);
    const PinchState afterForming = s_;
    const double handedIn = ComponentRadiation(params_, s_, c.Z, c.x, 1e6, std::sqrt(c.T));
    EXPECT_EQ(std::memcmp(&formed, &handedIn, sizeof formed), 0) << "T = " << c.T;
    for (double PinchState::*field :
         {&PinchState::bremsPower, &PinchState::linePower, &PinchState::lineEnergy,
          &PinchState::absorptionTime, &PinchState::lineWidthSpeed, &PinchState::photonPath,
          &PinchState::opticalDepth, &PinchState::caRatio, &PinchState::beta,
          &PinchState::escapeRadius, &PinchState::boundElectrons}) {
      EXPECT_EQ(std::memcmp(&(afterForming.*field), &(s_.*field), sizeof(double)), 0)
          << "T = " << c.T;
    }
    EXPECT_EQ(afterForming.trappingMark, s_.trappingMark) << "T = " << c.T;
  }
}

TEST_F(ComponentRadiationTest, ThinIronColumnRadiatesItsFullLinePower) {
  Plasma(200, 0.96, 0.048, 0.0015, 0.01, 0);
  s_.stage = 1;
  s_.velocity = -1e6;
  const double total = Radiate(26, 0.5, 1e6);
  // Absorption time 100 times longer (6e-9 s), path 1.2e-2 cm > r: tau = 0.833;
  // beta = 0.96 * ca / ln-factor = 0.2955; tau^2 beta < 1 and beta < 1: no trapping.
  EXPECT_LT(s_.beta, 1.0);
  EXPECT_EQ(s_.escapeRadius, 0.0);
  EXPECT_EQ(s_.trappingMark, '-');
  EXPECT_DOUBLE_EQ(total, s_.linePower + s_.bremsPower);
  EXPECT_DOUBLE_EQ(s_.linePower, 456976 * 1.44e6);
}

TEST_F(ComponentRadiationTest, ShellStageLineWidthIsTheThermalSpeed) {
  Plasma(200, 96, 4.8, 0.0015, 0.01, 0.005);
  s_.stage = 0;
  s_.velocity = -1e6;
  Radiate(26, 0.5, 3e5);
  EXPECT_EQ(s_.lineWidthSpeed, 3e5);
  EXPECT_DOUBLE_EQ(s_.opticalDepth, 0.005 / (6e-11 * 3e5));
}

TEST_F(ComponentRadiationTest, ColumnLineWidthIsCappedByRadiusOverAbsorptionTime) {
  Plasma(200, 96, 4.8, 0.0015, 0.01, 0);
  s_.stage = 1;
  s_.velocity = -1e9;  // faster than r / 6e-11 s = 1.67e8 cm/s
  Radiate(26, 0.5, 1e6);
  EXPECT_DOUBLE_EQ(s_.lineWidthSpeed, 0.01 / 6e-11 + 1e6);
}

TEST_F(ComponentRadiationTest, FullyStrippedIronAbsorbsWithAReducedFraction) {
  Plasma(4000, 96, 4.8, 0.0015, 0.01, 0);
  s_.meanCharge2 = 25.5;  // half a bound electron
  Radiate(26, 0.5);
  // xa = min(1, 5 * 400 / 4000) * 0.5 = 0.25; E capped at 10 * 26^2 = 6760 eV.
  EXPECT_DOUBLE_EQ(s_.absorptionTime, 6e-15 * 6760 / (0.01 * 0.25 * 4.8));
}

TEST_F(ComponentRadiationTest, LinePowerPiecesBelowOneEVAndBelowTheLineThreshold) {
  Plasma(0.5, 2, 1, 0.01, 0.1, 0);
  Radiate(26, 0.5);
  EXPECT_DOUBLE_EQ(s_.linePower, 7.5e12 * 17576 * 2 * 0.01 * 0.5 / std::sqrt(0.5) * std::exp(-4.0));
  Plasma(50, 2, 1, 0.01, 0.1, 0);
  Radiate(26, 0.5);
  EXPECT_DOUBLE_EQ(s_.linePower, 1e12 * 17576 * 2 * 0.01 * 0.5 / std::sqrt(50.0));
  Plasma(101.4, 2, 1, 0.01, 0.1, 0);  // exactly 0.15 Z^2: the 1/T piece
  Radiate(26, 0.5);
  EXPECT_DOUBLE_EQ(s_.linePower, 4e11 * 456976 * 2 * 0.01 * 0.5 / 101.4);
}

TEST_F(ComponentRadiationTest, CollisionalCoefficientSwitchesAtItsTemperature) {
  Plasma(50, 2, 1, 0.01, 0.1, 0);  // below 64 eV
  Radiate(26, 0.5);
  const double e50 = LinePhotonEnergy(50, 100, 26);
  EXPECT_DOUBLE_EQ(s_.caRatio, 4.2e6 / (e50 * e50 * 50 * std::sqrt(50.0)));
  Plasma(64, 2, 1, 0.01, 0.1, 0);  // at 64 eV
  Radiate(26, 0.5);
  const double e64 = LinePhotonEnergy(64, 100, 26);
  EXPECT_DOUBLE_EQ(s_.caRatio, 2.3e7 / (e64 * e64 * 64 * 8));
}

TEST_F(ComponentRadiationTest, NuclearChargeWithinOneOfZ1nucTakesComponent1Data) {
  params_.Z1nuc = 26;
  params_.Z2nuc = 26.5;
  s_.meanCharge1 = 20;
  s_.meanCharge2 = 5;
  Plasma(1000, 2, 1, 0.01, 0.1, 0);
  Radiate(26.5, 1);
  EXPECT_DOUBLE_EQ(s_.bremsPower, 1.5e8 * 400 * std::sqrt(1000.0) * 0.01 * 2);
  Radiate(27, 1);  // |27 - 26| = 1 is not below 1
  EXPECT_DOUBLE_EQ(s_.bremsPower, 1.5e8 * 25 * std::sqrt(1000.0) * 0.01 * 2);
}

// The line photon energy takes T / tNe from the temperature iteration of the step before
// only where it is of the state's T and tNe: the iron of the vacuum spark, below half its
// Ne-like temperature, as the step leaves it, then with T or tNe changed since.
TEST(ComponentRadiationReuse, TakesTheIterationsQuotientOnlyForItsOwnTAndTNe) {
  const PinchParameters params = IronVacuumSparkSetup();
  PinchState s;
  ComputeEscapeLogFactor(s);
  DeriveMixtureAndCircuit(params, s);
  InitializeState(params, s);
  ASSERT_TRUE(AdvanceStep(params, s).ok());
  ASSERT_LT(s.temperature, 0.5 * s.neLikeTemperature2);
  ASSERT_TRUE(s.neLikeRatio2.formed);
  EXPECT_EQ(s.neLikeRatio2.ratio, s.temperature / s.neLikeTemperature2);
  const auto lineEnergy = [&](PinchState state) {
    const double vT = std::sqrt(3e7 * 16.0 * state.temperature / state.meanAtomMass);
    ComponentRadiation(params, state, params.Z2nuc, state.atomFraction2, vT);
    return state.lineEnergy;
  };
  const auto without = [](PinchState state) {
    state.neLikeRatio1 = state.neLikeRatio2 = {};
    return state;
  };
  EXPECT_EQ(lineEnergy(s), lineEnergy(without(s)));
  // A quotient that is not of this T or tNe is not taken; a wrong one would show.
  PinchState changed = s;
  changed.neLikeRatio2.ratio = 0.25;
  EXPECT_NE(lineEnergy(changed), lineEnergy(without(s)));
  changed.temperature = std::nextafter(s.temperature, 0.0);
  EXPECT_EQ(lineEnergy(changed), lineEnergy(without(changed)));
  changed = s;
  changed.neLikeRatio2.ratio = 0.25;
  changed.neLikeTemperature2 *= 2.0;
  EXPECT_EQ(lineEnergy(changed), lineEnergy(without(changed)));
}

}  // namespace

}  // namespace micropinch
