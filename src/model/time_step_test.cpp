#include "model/time_step.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <ostream>
#include <string>

#include "model/initial_conditions.h"
#include "model/mean_charge.h"
#include "model/state_helpers.h"

namespace micropinch {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kBlackBody = 628318.5307179587;  // W/cm of a 1 cm column at 1 eV

// A hydrogen column without current, chosen so that every rate comes out round:
// T = 1 eV, mean atom mass 4.8e-4 g per 1e20 (vT = sqrt(4.8e8 / 4.8e-4) = 1e6 cm/s),
// ne = 2, ni = 1 (cs = sqrt((2 + 1) / 3) vT = 1e6 cm/s), r = 1 cm, pressure
// p = 1 * 16 * 3 = 48 J/cm^3. H = 200 cm and ALF = 1000 give an axial loss rate of
// 1e4 /s and a neck loss rate of 2e3 /s in the column stage. No current and no axial
// field: no Ohmic heating, no magnetic force. Radiation: the hydrogen bremsstrahlung
// is capped by the black body, 2 pi 1e5 * r * T^4 = 628318.5 W/cm. The gas outside is
// uniform (Rdist huge) at 4e20 cm^-3.
class TimeStepTest : public ::testing::Test {
 protected:
  TimeStepTest() {
    p_.Z1nuc = 1, p_.Z2nuc = 1, p_.H = 200, p_.ALF = 1000, p_.Rdist = 1e30;
    s_.atomFraction1 = 1, s_.atomFraction2 = 0;
    s_.atomMass1 = s_.atomMass2 = s_.meanAtomMass = 4.8e-4;
    s_.axisDensity = 4, s_.pickupDensity = 4, s_.pickupTemperature = 1;
    s_.escapeLogFactor = EscapeLogFactor();
    s_.temperature = 1, s_.meanCharge1 = s_.meanCharge2 = 1;
    s_.inductance = 1e-7, s_.capacitance = 1e-6;
    s_.energy = 1000;
    s_.timeStep = 1e-12;  // its growth, 1.2e-12 s, is the step unless a test says otherwise
    Column(1.0, 0.0);
  }
  // Sets radius and shell edge with ne = 2, ni = 1 over the new cross-section.
  void Column(double r, double rs) {
    s_.radius = r, s_.shellRadius = rs;
    s_.electronDensity = 2, s_.ionDensity = 1;
    const double area = kPi * (r * r - rs * rs);
    s_.linearIonDensity = area, s_.linearElectronDensity = 2 * area;
  }
  void ShellStage() { s_.stage = 0; }
  void ColumnStage() { s_.stage = 1; }
  StepStatus Step() { return AdvanceStep(p_, s_); }

  PinchParameters p_;
  PinchState s_;
};

struct LimitCase {
  const char* name;
  int stage;
  double shellRadius;   // cm
  double velocity;      // cm/s
  double energy;        // J/cm
  double kinetic;       // J/cm
  double previousStep;  // s
  double expectedStep;  // s, worked out in the comment of the table
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class StepLengthLimits : public TimeStepTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(StepLengthLimits, TheStrictestLimitWins) {
  const LimitCase& c = GetParam();
  s_.stage = static_cast<int16_t>(c.stage);
  Column(1.0, c.shellRadius);
  s_.velocity = c.velocity;
  s_.energy = c.energy;
  s_.kineticEnergy = c.kinetic;
  s_.timeStep = c.previousStep;
  (void)Step();
  EXPECT_NEAR(s_.timeStep, c.expectedStep, 1e-12 * c.expectedStep);
}

// Column stage: nu = 1.2e4 /s, |Qouf| = (pi * 48 + W) * nu, Qrad 6.3e5 W/cm.
const double kNuColumn = 1.2e4;
const double kAp = kPi * 48;  // A * p, J/cm

INSTANTIATE_TEST_SUITE_P(
    Table, StepLengthLimits,
    ::testing::Values(
        // First step of a run: 1.2 * 1e-9 s beats 1 / (30 nu) = 2.8e-6 s and
        // W / (10 Pmax) = 7.2e-6 s.
        LimitCase{"first_step_growth", 1, 0, 0, 1000, 0, 1e-9, 1.2e-9},
        // A long previous step: the particle loss time / 30 decides.
        LimitCase{"loss_time", 1, 0, 0, 1000, 0, 1e-3, 1 / (30 * kNuColumn)},
        // Little energy: the power limit W / (10 (A p + W) nu) decides.
        LimitCase{"power", 1, 0, 0, 10, 0, 1e-3, 10 / (10 * (kAp + 10) * kNuColumn)},
        // W - kineticEnergy negative: its candidate never wins, the loss time decides.
        LimitCase{"negative_thermal_energy", 1, 0, 0, 10, 20, 1e-3, 1 / (30 * kNuColumn)},
        // Shell 0.05 cm thick crossed at 1e5 cm/s: (r - Rs) / (10 |V|) = 5e-8 s.
        LimitCase{"shell_thickness", 0, 0.95, -1e5, 1000, 0, 1e-3, 5e-8},
        // Radius crossed at 1e5 cm/s: r / (100 |V|) = 1e-7 s beats r / (10 |V|).
        LimitCase{"radius", 1, 0, -1e5, 1000, 0, 1e-3, 1e-7}));

TEST_F(TimeStepTest, NegativeEnergyIsReportedAsANonPositiveTemperature) {
  s_.energy = -10;
  const StepStatus status = Step();
  EXPECT_EQ(status.failure, StepFailure::kTemperatureNotPositiveFinite);
  EXPECT_LT(status.value, 0.0);
  EXPECT_EQ(status.Message().rfind("temperature is not a positive finite number (T = -", 0), 0u)
      << status.Message();
}

TEST_F(TimeStepTest, ColumnStageDoublesTheMomentumGainAndAddsHalfTheNeckLoss) {
  ColumnStage();
  s_.momentum = 1e-3;
  ASSERT_TRUE(Step().ok());
  const double dt = 1.2e-12;
  ASSERT_DOUBLE_EQ(s_.timeStep, dt);
  // Pressure push 2 pi 1e7 * p * (r - Rs) * dt, no magnetic force.
  const double gain = 2 * kPi * 1e7 * 48 * 1.0 * dt;
  EXPECT_NEAR(s_.momentum, (1 - (0.5 * 2e3 + 1.2e4) * dt) * 1e-3 + 2 * gain, 1e-14);
  // Particles: (1 - nu dt) Ni, nothing swept up; V = momentum / (Ni m).
  const double ni = (1 - 1.2e4 * dt) * kPi;
  EXPECT_DOUBLE_EQ(s_.linearIonDensity, ni);
  EXPECT_DOUBLE_EQ(s_.velocity, s_.momentum / (ni * 4.8e-4));
  EXPECT_DOUBLE_EQ(s_.radius, 1.0 + s_.velocity * dt);
  EXPECT_EQ(s_.shellRadius, 0.0);
  // A quarter of M V^2 in the column stage, erg to J.
  EXPECT_DOUBLE_EQ(s_.kineticEnergy, 2.5e-8 * s_.momentum * s_.velocity);
}

TEST_F(TimeStepTest, ShellStageGainsTheMomentumOnceWithoutNeckLoss) {
  ShellStage();
  s_.momentum = 1e-3;
  ASSERT_TRUE(Step().ok());
  const double dt = 1.2e-12;
  const double gain = 2 * kPi * 1e7 * 48 * 1.0 * dt;
  EXPECT_NEAR(s_.momentum, (1 - 1e4 * dt) * 1e-3 + gain, 1e-14);
  EXPECT_DOUBLE_EQ(s_.kineticEnergy, 2 * 2.5e-8 * s_.momentum * s_.velocity);
  EXPECT_EQ(s_.stage, 0);  // the stage is the run loop's business
}

TEST_F(TimeStepTest, ShellStageSweepsUpGasAtTheFront) {
  ShellStage();
  Column(1.0, 0.5);
  ASSERT_TRUE(Step().ok());
  const double dt = 1.2e-12;
  // Loss rate scaled by the shell's share of the disc, 0.75: nu = 7500 /s.
  EXPECT_DOUBLE_EQ(s_.lossRate, 7500.0);
  // Front speed -cs * sqrt(ni / n(Rs)) = -1e6 * sqrt(1 / 4) = -5e5 cm/s.
  EXPECT_DOUBLE_EQ(s_.shellFrontSpeed, -5e5);
  EXPECT_DOUBLE_EQ(s_.shellRadius, 0.5 - 5e5 * dt);
  // Swept-up ions: -2 pi Rs * pickupDensity * dRs/dt * dt = 2 pi * 0.5 * 4 * 5e5 * dt.
  const double area = 0.75 * kPi;
  EXPECT_DOUBLE_EQ(s_.linearIonDensity, (1 - 7500 * dt) * area + 2 * kPi * 0.5 * 4 * 5e5 * dt);
  // Energy: losses Qouf = -(A p + W) nu and Qrad = -628318.5, plus the heat of the swept
  // gas 6 pi Rs |dRs/dt| (n(Rs) + pickupDensity) * 1 eV * 16 J.
  const double losses = -(area * 48 + 1000) * 7500 - kBlackBody;
  const double sweep = 6 * kPi * 0.5 * 5e5 * (4 + 4) * 16;
  EXPECT_NEAR(s_.energy, 1000 + (losses + sweep) * dt, 1e-12 * 1000);
}

TEST_F(TimeStepTest, NeckIsTheElectrodeGapWhileALFTimesRadiusReachesIt) {
  ColumnStage();
  p_.H = 2, p_.ALF = 10;  // ALF r = 10 >= H: neck length H, the h / r form
  ASSERT_TRUE(Step().ok());
  EXPECT_EQ(s_.neckLength, 2.0);
  EXPECT_DOUBLE_EQ(s_.inductanceRate, -2e-9 * s_.velocity * 2.0 / s_.radius);
  EXPECT_DOUBLE_EQ(s_.inductance, 1e-7 + s_.inductanceRate * s_.timeStep);
}

TEST_F(TimeStepTest, NeckAtExactlyALFTimesRadiusStillUsesTheGapForm) {
  ColumnStage();
  p_.H = 10, p_.ALF = 10;
  ASSERT_TRUE(Step().ok());
  EXPECT_EQ(s_.neckLength, 10.0);
  EXPECT_DOUBLE_EQ(s_.inductanceRate, -2e-9 * s_.velocity * 10.0 / s_.radius);
}

TEST_F(TimeStepTest, NeckFollowsTheColumnOnceALFTimesRadiusIsBelowH) {
  ColumnStage();
  p_.H = 20, p_.ALF = 10;  // ALF r = 10 < H: neck length ALF r, the ALF form
  ASSERT_TRUE(Step().ok());
  EXPECT_EQ(s_.neckLength, 10.0);
  EXPECT_DOUBLE_EQ(s_.inductanceRate, -10 * 2e-9 * s_.velocity);
  EXPECT_GT(s_.velocity, 0.0);  // pressure alone pushes outwards: the inductance falls
  EXPECT_LT(s_.inductance, 1e-7);
  // The column voltage E h is zero without current; the capacitor holds its charge.
  EXPECT_EQ(s_.current, 0.0);
}

TEST_F(TimeStepTest, CircuitUsesTheNewVoltageAndInductanceWithTheOldCurrent) {
  ColumnStage();
  s_.current = 1000, s_.capacitorVoltage = 1e4;
  ASSERT_TRUE(Step().ok());
  const double dt = s_.timeStep;
  const double voltage = 1e4 - 1000 * dt / 1e-6;
  EXPECT_DOUBLE_EQ(s_.capacitorVoltage, voltage);
  EXPECT_DOUBLE_EQ(s_.columnVoltage, s_.electricField * s_.neckLength);
  const double rate =
      (voltage - s_.columnVoltage - 1000 * s_.inductanceRate) / (1e-7 + s_.inductanceRate * dt);
  EXPECT_DOUBLE_EQ(s_.currentRate, rate);
  EXPECT_DOUBLE_EQ(s_.current, 1000 + rate * dt);
}

// The bank's resistance takes its drop R0 I (ohm times the current of the step's start)
// from the voltage that drives dI/dt, and nothing else of the step changes; without it
// the rate is the one above.
TEST_F(TimeStepTest, TheBanksResistanceTakesItsDropFromTheCurrentRate) {
  ColumnStage();
  s_.current = 1000, s_.capacitorVoltage = 1e4;
  const PinchState start = s_;
  ASSERT_TRUE(Step().ok());
  const PinchState lossFree = s_;
  s_ = start;
  s_.circuitResistance = 0.008;
  ASSERT_TRUE(Step().ok());
  EXPECT_EQ(s_.timeStep, lossFree.timeStep);
  EXPECT_EQ(s_.capacitorVoltage, lossFree.capacitorVoltage);
  EXPECT_EQ(s_.inductance, lossFree.inductance);
  EXPECT_EQ(s_.radius, lossFree.radius);
  const double rate =
      (s_.capacitorVoltage - s_.columnVoltage - 1000 * s_.inductanceRate - 0.008 * 1000) /
      s_.inductance;
  EXPECT_EQ(s_.currentRate, rate);
  EXPECT_NEAR(lossFree.currentRate - s_.currentRate, 8.0 / s_.inductance,
              1e-9 * 8.0 / s_.inductance);
  EXPECT_EQ(s_.current, 1000 + rate * s_.timeStep);
}

struct WindowCase {
  double low, up;  // eV
  bool counts;     // T = 1 eV strictly inside
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.low << " < T < " << c.up;
}

class TemperatureWindows : public TimeStepTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(TemperatureWindows, CountOnlyStrictlyInside) {
  const WindowCase& c = GetParam();
  p_.T1low = c.low, p_.T1up = c.up;  // window 2 stays empty (0 < T < 0)
  ASSERT_TRUE(Step().ok());
  const double dt = 1.2e-12;
  // ne dt in cm^-3 s, ne = 2e20; the neck (200 cm) radiates -628318.5 W/cm.
  EXPECT_DOUBLE_EQ(s_.neTauIncrement, dt * 1e20 * 2);
  EXPECT_DOUBLE_EQ(s_.neTauInterval, dt * 1e20 * 2);
  EXPECT_DOUBLE_EQ(s_.neTau1, c.counts ? dt * 2e20 : 0.0);
  EXPECT_DOUBLE_EQ(s_.windowTime1, c.counts ? dt : 0.0);
  EXPECT_DOUBLE_EQ(s_.radEnergy1, c.counts ? -kBlackBody * dt * 200 : 0.0);
  EXPECT_EQ(s_.neTau2, 0.0);
  EXPECT_EQ(s_.windowTime2, 0.0);
  EXPECT_EQ(s_.radEnergy2, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Table, TemperatureWindows,
                         ::testing::Values(WindowCase{0.5, 1.5, true}, WindowCase{1, 2, false},
                                           WindowCase{0.5, 1, false}, WindowCase{1, 1, false}));

TEST_F(TimeStepTest, SecondWindowCountsOnItsOwn) {
  p_.T2low = 0.99, p_.T2up = 1.01;
  ASSERT_TRUE(Step().ok());
  EXPECT_DOUBLE_EQ(s_.windowTime2, 1.2e-12);
  EXPECT_EQ(s_.windowTime1, 0.0);
}

TEST_F(TimeStepTest, RadiationIsALossAndNoCurrentMeansNoAnomalousHeating) {
  ASSERT_TRUE(Step().ok());
  EXPECT_DOUBLE_EQ(s_.Qrad, -kBlackBody);
  EXPECT_EQ(s_.Qan, 0.0);
  EXPECT_EQ(s_.Qcoul, 0.0);
  EXPECT_STREQ(s_.anomalousMark, " -");
  EXPECT_EQ(s_.trappingMark, ' ');
}

TEST_F(TimeStepTest, SolveTemperatureFindsTheSelfConsistentHydrogenTemperature) {
  // Thermal energy 24 Ni (1 + z) T with z = 1 - 1/T: 24 Ni (2T - 1); for T = 100 eV
  // that is 24 * 199 * Ni.
  s_.linearIonDensity = 0.5;
  s_.energy = 24 * 199 * 0.5 + 3.0;
  s_.kineticEnergy = 3.0;
  s_.temperature = 1.0;
  ASSERT_TRUE(SolveTemperature(p_, s_).ok());
  EXPECT_NEAR(s_.temperature, 100.0, 0.1);
  EXPECT_GT(s_.temperaturePasses, 1);
  // The charges of the last pass belong to the final temperature.
  EXPECT_EQ(s_.meanCharge1, MeanCharge(s_.temperature, 0, 0, 1));
}

TEST(AdvanceStepRun, NeonAloneLosesItsFreeElectronsInTheFirstStep) {
  PinchParameters p;
  p.Z1nuc = 10, p.A1 = 20, p.mb1 = 1, p.ksi1 = 1;
  p.Z2nuc = 10, p.A2 = 20, p.mb2 = 1, p.ksi2 = 0;
  p.P = 3, p.H = 1, p.R = 1, p.U = 11.5, p.L = 15, p.C = 28, p.ALF = 2, p.Rdist = 1, p.Rs = 0.5;
  PinchState s;
  ComputeEscapeLogFactor(s);
  DeriveMixtureAndCircuit(p, s);
  InitializeState(p, s);
  const StepStatus status = AdvanceStep(p, s);
  EXPECT_EQ(status.failure, StepFailure::kNoFreeElectrons);
  EXPECT_EQ(s.meanCharge1, 0.0);
  EXPECT_NE(status.Message().find("no free electrons"), std::string::npos);
}

TEST_F(TimeStepTest, AFailedStepLeavesTheSummaryAsItWas) {
  // The temperature at the start lies in both windows, so the step adds to every
  // accumulator before the negative energy makes it fail.
  p_.T1low = 0, p_.T1up = 10, p_.T2low = 0, p_.T2up = 10;
  s_.neTauInterval = 1, s_.neTau1 = 2, s_.neTau2 = 3, s_.windowTime1 = 4, s_.windowTime2 = 5;
  s_.radEnergy1 = -6, s_.radEnergy2 = -7;
  s_.energy = -10;
  ASSERT_FALSE(Step().ok());
  EXPECT_EQ(s_.neTauInterval, 1);
  EXPECT_EQ(s_.neTau1, 2);
  EXPECT_EQ(s_.neTau2, 3);
  EXPECT_EQ(s_.windowTime1, 4);
  EXPECT_EQ(s_.windowTime2, 5);
  EXPECT_EQ(s_.radEnergy1, -6);
  EXPECT_EQ(s_.radEnergy2, -7);
  // A step that succeeds adds to them.
  s_.energy = 1000, s_.temperature = 1, s_.meanCharge1 = s_.meanCharge2 = 1;
  Column(1.0, 0.0);
  ASSERT_TRUE(Step().ok());
  EXPECT_GT(s_.neTau1, 2);
  EXPECT_LT(s_.radEnergy1, -6);
}

// Each value that a table row or the summary prints, spoilt in a state that is
// otherwise defined, is named by the check, with its value as the table shows it.
TEST(CheckStateDefined, NamesEveryPrintedValueThatIsNotFinite) {
  PinchState fine;
  fine.timeStep = 1e-9, fine.time = 2e-6, fine.radius = 0.5, fine.temperature = 100;
  fine.linearIonDensity = 1, fine.linearElectronDensity = 1, fine.electronDensity = 3;
  fine.current = 1e5, fine.energy = 10, fine.velocity = -1e6, fine.opticalDepth = 2;
  fine.Qcoul = 1, fine.Qan = 2, fine.Qmag = 3, fine.Qouf = -4, fine.Qrad = -5;
  ASSERT_TRUE(CheckStateDefined(fine).ok());

  static constexpr double kInf = INFINITY, kBig = 1e300;
  struct Case {
    const char* name;
    void (*spoil)(PinchState&);
    StepFailure failure;
    double shown;  // the value as printed; NaN stands for "not a number"
  };
  const Case cases[] = {
      {"time in us overflows", [](PinchState& s) { s.time = 1e303; }, StepFailure::kTimeNotFinite,
       kInf},
      {"ne times 1e20 overflows", [](PinchState& s) { s.electronDensity = kBig; },
       StepFailure::kElectronDensityNotFinite, kInf},
      {"Ni times 1e20 overflows",
       [](PinchState& s) { s.linearIonDensity = kBig, s.linearElectronDensity = 0.5; },
       StepFailure::kIonLineDensityNotFinite, kInf},
      {"dB of a vanishing column",
       [](PinchState& s) {
         s.current = 0, s.temperature = 1e-200;
         s.linearIonDensity = s.linearElectronDensity = 1e-200;
       },
       StepFailure::kBennettRatioNotFinite, NAN},
      {"dB of a huge current", [](PinchState& s) { s.current = 1e200; },
       StepFailure::kBennettRatioNotFinite, kInf},
      {"velocity", [](PinchState& s) { s.velocity = -kInf; }, StepFailure::kVelocityNotFinite,
       kInf},
      {"optical depth", [](PinchState& s) { s.opticalDepth = NAN; },
       StepFailure::kOpticalDepthNotFinite, NAN},
      {"Qcoul", [](PinchState& s) { s.Qcoul = -kInf; }, StepFailure::kCoulombHeatingNotFinite,
       -kInf},
      {"Qan", [](PinchState& s) { s.Qan = kInf; }, StepFailure::kAnomalousHeatingNotFinite, kInf},
      {"Qmag", [](PinchState& s) { s.Qmag = NAN; }, StepFailure::kMagneticWorkNotFinite, NAN},
      {"Qouf", [](PinchState& s) { s.Qouf = -kInf; }, StepFailure::kOutflowNotFinite, -kInf},
      {"Qrad", [](PinchState& s) { s.Qrad = -kInf; }, StepFailure::kRadiationNotFinite, -kInf},
      {"Qrad(T1)", [](PinchState& s) { s.radEnergy1 = -kInf; },
       StepFailure::kRadiatedEnergy1NotFinite, -kInf},
      {"Qrad(T2)", [](PinchState& s) { s.radEnergy2 = NAN; },
       StepFailure::kRadiatedEnergy2NotFinite, NAN},
      {"netau(T1)", [](PinchState& s) { s.neTau1 = kInf; }, StepFailure::kNeTau1NotFinite, kInf},
      {"netau(T2)", [](PinchState& s) { s.neTau2 = kInf; }, StepFailure::kNeTau2NotFinite, kInf},
      {"temperature", [](PinchState& s) { s.temperature = kInf; },
       StepFailure::kTemperatureNotPositiveFinite, kInf},
  };
  for (const Case& c : cases) {
    PinchState s = fine;
    c.spoil(s);
    const StepStatus status = CheckStateDefined(s);
    EXPECT_EQ(status.failure, c.failure) << c.name;
    if (std::isnan(c.shown)) {
      EXPECT_TRUE(std::isnan(status.value)) << c.name;
    } else {
      EXPECT_EQ(status.value, c.shown) << c.name;
    }
    EXPECT_NE(status.Message(), "") << c.name;
  }
}

// The check's one sum of the printed values times 0 against the values one by one:
// every pair of them spoilt with each kind of value that is not finite, or with the
// largest finite ones, whose sum would overflow; and the Bennett ratio from operands
// around the bounds within which its quotient is known to be finite.
TEST(CheckStateDefined, GivesTheVerdictOfEachPrintedValueAlone) {
  PinchState fine;
  fine.timeStep = 1e-9, fine.time = 2e-6, fine.radius = 0.5, fine.temperature = 100;
  fine.linearIonDensity = 1, fine.linearElectronDensity = 1, fine.electronDensity = 3;
  fine.current = 1e5, fine.energy = 10, fine.velocity = -1e6, fine.opticalDepth = 2;
  // The fifteen values in the check's order (the densities and the time as stored).
  using Field = double PinchState::*;
  const Field fields[] = {&PinchState::time,
                          &PinchState::electronDensity,
                          &PinchState::linearIonDensity,
                          &PinchState::current,
                          &PinchState::velocity,
                          &PinchState::opticalDepth,
                          &PinchState::Qcoul,
                          &PinchState::Qan,
                          &PinchState::Qmag,
                          &PinchState::Qouf,
                          &PinchState::Qrad,
                          &PinchState::radEnergy1,
                          &PinchState::radEnergy2,
                          &PinchState::neTau1,
                          &PinchState::neTau2};
  const StepFailure failures[] = {StepFailure::kTimeNotFinite,
                                  StepFailure::kElectronDensityNotFinite,
                                  StepFailure::kIonLineDensityNotFinite,
                                  StepFailure::kBennettRatioNotFinite,
                                  StepFailure::kVelocityNotFinite,
                                  StepFailure::kOpticalDepthNotFinite,
                                  StepFailure::kCoulombHeatingNotFinite,
                                  StepFailure::kAnomalousHeatingNotFinite,
                                  StepFailure::kMagneticWorkNotFinite,
                                  StepFailure::kOutflowNotFinite,
                                  StepFailure::kRadiationNotFinite,
                                  StepFailure::kRadiatedEnergy1NotFinite,
                                  StepFailure::kRadiatedEnergy2NotFinite,
                                  StepFailure::kNeTau1NotFinite,
                                  StepFailure::kNeTau2NotFinite};
  // What the check must say: the first printed value, as printed, that is not finite.
  const auto expected = [&](const PinchState& s) {
    const double shown[] = {s.time * 1e6,
                            s.electronDensity * 1e20,
                            s.linearIonDensity * 1e20,
                            BennettRatio(s),
                            s.velocity,
                            s.opticalDepth,
                            s.Qcoul,
                            s.Qan,
                            s.Qmag,
                            s.Qouf,
                            s.Qrad,
                            s.radEnergy1,
                            s.radEnergy2,
                            s.neTau1,
                            s.neTau2};
    for (size_t i = 0; i < std::size(shown); ++i) {
      if (!std::isfinite(shown[i])) return failures[i];
    }
    return StepFailure::kNone;
  };
  const double spoilers[] = {INFINITY, -INFINITY, NAN, DBL_MAX, -DBL_MAX, 1e300, -0.0};
  int defined = 0, undefined = 0;
  for (size_t i = 0; i < std::size(fields); ++i) {
    for (size_t j = i; j < std::size(fields); ++j) {
      for (double a : spoilers) {
        for (double b : spoilers) {
          PinchState s = fine;
          s.*fields[i] = a;
          s.*fields[j] = b;
          if (!(s.linearIonDensity > 0.0)) s.linearElectronDensity = 1;  // free electrons
          if (!(s.linearElectronDensity > 0.0)) continue;
          if (!std::isfinite(s.current)) continue;  // the current's own check comes first
          const StepStatus status = CheckStateDefined(s);
          EXPECT_EQ(status.failure, expected(s))
              << "field " << i << " = " << a << ", field " << j << " = " << b;
          ++(status.ok() ? defined : undefined);
        }
      }
    }
  }
  EXPECT_GT(defined, 100);
  EXPECT_GT(undefined, 100);
  // The Bennett ratio 3.12e-11 I^2 / ((Ni + Ne) T) around 2^100 over 2^-900 and beyond.
  const double currents[] = {0.0, 1e5, 0x1p64, 0x1p66, 0x1p500, 0x1p511, 0x1p512, DBL_MAX};
  const double temperatures[] = {DBL_MIN, 0x1p-901, 0x1p-899, 0x1p-600, 1e-300,
                                 1.0,     1e300,    DBL_MAX,  INFINITY, 1e-310};
  for (double current : currents) {
    for (double T : temperatures) {
      PinchState s = fine;
      s.current = current;
      s.temperature = T;
      s.linearIonDensity = s.linearElectronDensity = 0.5;
      if (!std::isfinite(T)) continue;  // the temperature's own check comes first
      EXPECT_EQ(CheckStateDefined(s).failure, expected(s)) << "I " << current << ", T " << T;
    }
  }
}

// A value that is no finite number is named in words, without a unit.
TEST(StepStatusMessage, NamesTheQuantityWithItsValueAndUnit) {
  EXPECT_EQ(StepStatus::Fine().Message(), "");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kTemperatureNotPositiveFinite, -3.2).Message(),
            "temperature is not a positive finite number (T = -3.2 eV)");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kRadiusNotFinite, INFINITY).Message(),
            "radius is not a finite number (R = infinite)");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kCurrentNotFinite, NAN).Message(),
            "current is not a finite number (CUR = not a number)");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kEnergyNotFinite, INFINITY).Message(),
            "energy is not a finite number (W = infinite)");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kTimeStepNotPositiveFinite, 0).Message(),
            "time step is not a positive finite number (dt = 0 s)");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kTemperatureNotConverged, 512.25).Message(),
            "temperature iteration did not converge in 1000 passes (T = 512.25 eV)");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kBennettRatioNotFinite, NAN).Message(),
            "Bennett ratio is not a finite number (dB = not a number)");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kAnomalousHeatingNotFinite, INFINITY).Message(),
            "anomalous heating is not a finite number (Qan = infinite)");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kTimeNotFinite, -INFINITY).Message(),
            "time is not a finite number (t = minus infinite)");
  EXPECT_EQ(StepStatus::Failed(StepFailure::kNeTau2NotFinite, 1e300).Message(),
            "ne*tau of the second window is not a finite number (netau(T2) = 1e+300 cm-3*s)");
}

}  // namespace

}  // namespace micropinch
