// Whole steps and whole runs against a second calculation: testdata/step_oracle.py
// works the model out in Python from its formulas (written separately from the C++
// code) and printed the numbers below ("python3 step_oracle.py deuterium 1" and so on).

#include <gtest/gtest.h>

#include <cmath>

#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/step_interval.h"
#include "model/time_step.h"

namespace micropinch {

namespace {

// Google Test builds a new fixture for each test, so no test sees another's p_ or s_. Start has to
// come before Run: it copies the setup and fills s_ from it, and until then both members are only
// default-built.
class WholeRunTest : public ::testing::Test {
 protected:
  void Start(const PinchParameters& p) {
    p_ = p;
    ComputeEscapeLogFactor(s_);
    DeriveMixtureAndCircuit(p_, s_);
    InitializeState(p_, s_);
  }
  // Steps as the run loop does: `limit` steps, or with 0 as `limit` to a stop
  // condition. Returns the number of steps taken.
  long Run(long limit) {
    long steps = 0;
    // The lambda holds `steps` by reference, so the tally carries on when the loop below calls
    // StepInterval more than once.
    const auto count = [&steps](const PinchState&) { ++steps; };
    StepStatus status;
    if (limit > 0) {
      status = StepInterval(p_, s_, static_cast<int>(limit), count);
    } else {
      // A call hands back control after at most 1000 steps, so a longer run takes several passes,
      // each going on from the s_ the last one left. Only a failed status or a non-zero stopCode
      // ends the loop.
      do status = StepInterval(p_, s_, 1000, count);
      while (status.ok() && s_.stopCode == 0);
    }
    // A failing status adds one to the callback's tally, so the returned number includes the step
    // that failed.
    if (!status.ok()) ++steps;
    EXPECT_TRUE(status.ok()) << status.Message();
    return steps;
  }
  PinchParameters p_;
  PinchState s_;
};

// The bound scales with the expected value: 13500 at 1e-13 allows 1.35e-9. fabs keeps it positive
// for negative values such as Qouf. An expected value of 0 would allow no difference. Being a
// macro, it reports the line of the check that failed.
#define EXPECT_REL(actual, expected, tolerance) \
  EXPECT_NEAR(actual, expected, (tolerance)*std::fabs(expected))

TEST_F(WholeRunTest, FirstStepOfTheDeuteriumFocus) {
  Start(DeuteriumFocusSetup());
  Run(1);
  EXPECT_REL(s_.time, 1.2e-09, 1e-13);
  EXPECT_REL(s_.timeStep, 1.2e-09, 1e-13);
  // The numbers hang together: 1533.234 * 1.2e-9 = 1.83988e-6, which is the move away from radius
  // 1. An error in the velocity reaches the radius scaled down by about that factor, so the radius
  // can be held to 1e-13 and the velocity to 1e-12.
  EXPECT_REL(s_.radius, 1.0000018398811397, 1e-13);
  EXPECT_REL(s_.shellRadius, 0.49882541891784227, 1e-13);
  EXPECT_REL(s_.velocity, 1533.2342830670948, 1e-12);
  EXPECT_REL(s_.momentum, 0.001552816604240789, 1e-12);
  EXPECT_REL(s_.linearIonDensity, 0.0030322512097777773, 1e-12);
  EXPECT_REL(s_.electronDensity, 0.00025698222658663433, 1e-12);
  EXPECT_REL(s_.temperature, 1.0003859579362941, 1e-12);
  EXPECT_REL(s_.energy, 0.14560435253904, 1e-12);
  EXPECT_REL(s_.kineticEnergy, 1.1904158264689033e-07, 1e-12);
  // This agrees with the voltage and inductance below: 13500 * 1.2e-9 / 1.09999996e-7 is about
  // 147.2727.
  EXPECT_REL(s_.current, 147.27273219934224, 1e-12);
  EXPECT_REL(s_.capacitorVoltage, 13500.0, 1e-13);
  EXPECT_REL(s_.inductance, 1.099999963202445e-07, 1e-13);
  // Compared without a tolerance, so the step must leave exactly the double written as 0.2.
  EXPECT_EQ(s_.meanCharge1, 0.2);
  EXPECT_REL(s_.Qouf, -356232.2280081388, 1e-12);
  EXPECT_REL(s_.Qrad, -585.5723121756985, 1e-12);
  EXPECT_EQ(s_.trappingMark, ' ');
  EXPECT_STREQ(s_.anomalousMark, " -");
}

TEST_F(WholeRunTest, FirstStepOfTheIronVacuumSparkTrapsTheIronLinesInTheShell) {
  Start(IronVacuumSparkSetup());
  Run(1);
  // As in the deuterium case the move is velocity times step: 13345.96 * 1.2e-9 = 1.6015e-5, added
  // to a radius of 0.1.
  EXPECT_REL(s_.radius, 0.10001601515097476, 1e-13);
  EXPECT_REL(s_.shellRadius, 0.04889781290838204, 1e-13);
  EXPECT_REL(s_.velocity, 13345.959145626402, 1e-12);
  EXPECT_REL(s_.linearIonDensity, 0.00010173499585386972, 1e-12);
  EXPECT_REL(s_.electronDensity, 0.0014114668650244495, 1e-12);
  EXPECT_REL(s_.temperature, 1.487531333513905, 1e-12);
  EXPECT_REL(s_.energy, 0.004838895983376752, 1e-12);
  EXPECT_REL(s_.current, 480.00030749109567, 1e-12);
  EXPECT_REL(s_.inductance, 4.999996796969805e-08, 1e-13);
  EXPECT_REL(s_.meanCharge1, 0.32774525317879477, 1e-12);
  EXPECT_REL(s_.meanCharge2, 1.1322691370678493, 1e-12);
  EXPECT_REL(s_.Qouf, -22173.658134895977, 1e-12);
  EXPECT_REL(s_.Qrad, -87246.80644659286, 1e-12);
  EXPECT_EQ(s_.trappingMark, '+');
  EXPECT_REL(s_.opticalDepth, 0.79729940790774, 1e-12);
  EXPECT_REL(s_.beta, 9839.071662010847, 1e-12);
  EXPECT_REL(s_.caRatio, 1057105.7515109451, 1e-12);
}

// Filled by position from a braced list. Nearly all members are doubles, so the compiler does not
// notice two swapped values; keep the order here and in the lists below the same.
struct RunEnd {
  long steps;
  double time, radius, temperature, current, energy;
  double neTau1, windowTime1, radEnergy1, neTau2, windowTime2, radEnergy2;
  char trappingMark;
};

// The tolerance is 1e-9, wider than for a single step, because rounding differences build up over
// hundreds of steps. The step count still has to match exactly. The anomalous mark is not in
// RunEnd because all three runs end with " +".
void ExpectRunEnd(const PinchState& s, long steps, const RunEnd& e) {
  EXPECT_EQ(steps, e.steps);
  EXPECT_REL(s.time, e.time, 1e-9);
  EXPECT_REL(s.radius, e.radius, 1e-9);
  EXPECT_REL(s.temperature, e.temperature, 1e-9);
  EXPECT_REL(s.current, e.current, 1e-9);
  EXPECT_REL(s.energy, e.energy, 1e-9);
  EXPECT_REL(s.neTau1, e.neTau1, 1e-9);
  EXPECT_REL(s.windowTime1, e.windowTime1, 1e-9);
  EXPECT_REL(s.radEnergy1, e.radEnergy1, 1e-9);
  EXPECT_REL(s.neTau2, e.neTau2, 1e-9);
  EXPECT_REL(s.windowTime2, e.windowTime2, 1e-9);
  EXPECT_REL(s.radEnergy2, e.radEnergy2, 1e-9);
  EXPECT_EQ(s.trappingMark, e.trappingMark);
  EXPECT_STREQ(s.anomalousMark, " +");
}

// All three runs end by "T > 50 keV", as deuterium columns of this model do once the
// neck drains; the iron-rich one first collapses to below 1e-4 cm.
TEST_F(WholeRunTest, DeuteriumFocusRunsToItsStop) {
  Start(DeuteriumFocusSetup());
  const long steps = Run(0);
  // The temperature of 50038.9 lies a little above the 50 keV limit because the run advances in
  // whole steps and ends after the one that crosses it.
  ExpectRunEnd(
      s_, steps,
      {594, 4.914585871763004e-07, 0.02231797642580511, 50038.91661960077, 57444.85860455582,
       7.526628793044262, 4850856217.611483, 2.794788559541826e-09, -2.085002611319866e-06,
       3780739989.257189, 9.119943430054087e-10, -3.1550020379387e-07, ' '});
}

TEST_F(WholeRunTest, IronVacuumSparkRunsToItsStop) {
  Start(IronVacuumSparkSetup());
  const long steps = Run(0);
  ExpectRunEnd(
      s_, steps,
      {236, 4.2865089009572815e-08, 0.07084511073451259, 51620.83515435477, 16781.49708741517,
       1.3335574551433371, 161195651.20727617, 7.76591468079323e-10, -3.240391141472381e-06,
       89805688.72769676, 7.745271186927087e-10, -2.5540406467725207e-07, '-'});
}

// With 1249 steps this is the only run here longer than one interval of 1000, so it also checks
// that state and count carry over between StepInterval calls.
TEST_F(WholeRunTest, TrappedIronRunsToItsStop) {
  Start(TrappedIronSetup());
  const long steps = Run(0);
  ExpectRunEnd(
      s_, steps,
      {1249, 5.069765470963161e-08, 6.473490333617837e-05, 51126.45543800953, 176268.7505047718,
       29.65014071094996, 1511583713207.7852, 7.652339431812357e-11, -0.16140240144070234,
       2403761091997.2866, 1.4006568077774699e-11, -0.017021242922179543, '-'});
}

}  // namespace

}  // namespace micropinch
