#include "model/parameter_validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "model/example_setups.h"

namespace micropinch {

namespace {

TEST(ValidateParameters, RealisticSetupsPass) {
  EXPECT_TRUE(ValidateParameters(DeuteriumFocusSetup()).empty());
  EXPECT_TRUE(ValidateParameters(IronVacuumSparkSetup()).empty());
  EXPECT_TRUE(ValidateParameters(TrappedIronSetup()).empty());
}

TEST(ValidateParameters, OddButComputableSetsPass) {
  PinchParameters p = DeuteriumFocusSetup();
  p.U = 0;  // no charge on the bank
  p.Bz = -500;
  p.t0 = -1e-7;  // the run will stop at once on a negative current
  p.im = 0;
  p.Out = 7;
  p.T1low = std::numeric_limits<double>::quiet_NaN();  // the window never counts
  EXPECT_TRUE(ValidateParameters(p).empty());

  PinchParameters neonWithDeuterium = DeuteriumFocusSetup();
  neonWithDeuterium.Z2nuc = 10, neonWithDeuterium.A2 = 20, neonWithDeuterium.mb2 = 1;
  neonWithDeuterium.ksi1 = 0.5, neonWithDeuterium.ksi2 = 0.5;
  EXPECT_TRUE(ValidateParameters(neonWithDeuterium).empty());

  PinchParameters lightAbsent = DeuteriumFocusSetup();
  lightAbsent.A2 = 0;  // an absent component may be massless
  EXPECT_TRUE(ValidateParameters(lightAbsent).empty());
}

TEST(ValidateParameters, ZeroInductanceIsNamedWithItsReason) {
  PinchParameters p = DeuteriumFocusSetup();
  p.L = 0;
  const auto problems = ValidateParameters(p);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].parameter, "L");
  EXPECT_EQ(problems[0].message,
            "L = 0 nH: the circuit needs an inductance (L*C > 0 for 1/sqrt(L*C))");
}

struct BadSet {
  const char* name;
  std::function<void(PinchParameters&)> spoil;
  const char* parameter;  // the one to blame
  const char* words;      // part of the message
};

void PrintTo(const BadSet& c, std::ostream* os) {
  *os << c.name;
}

class RefusedSets : public ::testing::TestWithParam<BadSet> {};

TEST_P(RefusedSets, NameTheParameterAndTheReason) {
  const BadSet& c = GetParam();
  PinchParameters p = DeuteriumFocusSetup();
  c.spoil(p);
  const auto problems = ValidateParameters(p);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].parameter, c.parameter);
  EXPECT_NE(problems[0].message.find(c.words), std::string::npos) << problems[0].message;
  EXPECT_EQ(problems[0].message.rfind(std::string(c.parameter) + " = ", 0), 0u)
      << problems[0].message;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSets,
    ::testing::Values(
        BadSet{"zero_capacity", [](PinchParameters& p) { p.C = 0; }, "C", "C = 0 uF"},
        BadSet{"negative_inductance", [](PinchParameters& p) { p.L = -110; }, "L", "same sign"},
        BadSet{"negative_capacity", [](PinchParameters& p) { p.C = -30; }, "C", "same sign"},
        BadSet{"no_atoms", [](PinchParameters& p) { p.ksi1 = 0, p.ksi2 = 0; }, "ksi1",
               "mb1*ksi1 + mb2*ksi2 = 0"},
        BadSet{"mb1_zero", [](PinchParameters& p) { p.mb1 = 0; }, "mb1", "at least one atom"},
        BadSet{"mb2_zero_absent", [](PinchParameters& p) { p.mb2 = 0; }, "mb2", "absent component"},
        BadSet{"mb1_negative", [](PinchParameters& p) { p.mb1 = -2; }, "mb1", "mb1 = -2"},
        BadSet{"negative_mass", [](PinchParameters& p) { p.A2 = -4; }, "A2", "negative"},
        BadSet{"massless_gas", [](PinchParameters& p) { p.A1 = 0; }, "A1", "no mass"},
        BadSet{"negative_abundance", [](PinchParameters& p) { p.ksi2 = -0.1; }, "ksi2", "negative"},
        BadSet{"rdist_zero", [](PinchParameters& p) { p.Rdist = 0; }, "Rdist", "positive"},
        BadSet{"rdist_negative", [](PinchParameters& p) { p.Rdist = -1; }, "Rdist", "positive"},
        BadSet{"shell_of_zero_area", [](PinchParameters& p) { p.Rs = p.R; }, "Rs",
               "below R = 1 cm"},
        BadSet{"shell_outside", [](PinchParameters& p) { p.Rs = 2; }, "Rs", "thickness"},
        BadSet{"shell_negative", [](PinchParameters& p) { p.Rs = -0.1; }, "Rs", "negative"},
        BadSet{"radius_zero", [](PinchParameters& p) { p.R = 0, p.Rs = 0; }, "R", "positive"},
        BadSet{"gap_zero", [](PinchParameters& p) { p.H = 0; }, "H", "2*cs/H"},
        BadSet{"aspect_zero", [](PinchParameters& p) { p.ALF = 0; }, "ALF", "ALF*r"},
        BadSet{"no_gas", [](PinchParameters& p) { p.P = 0; }, "P", "zero"},
        BadSet{"negative_pressure", [](PinchParameters& p) { p.P = -1; }, "P", "negative"},
        BadSet{"voltage_nan", [](PinchParameters& p) { p.U = kNaN; }, "U", "finite"},
        BadSet{"t0_infinite", [](PinchParameters& p) { p.t0 = kInf; }, "t0", "finite"},
        BadSet{"z_nan", [](PinchParameters& p) { p.Z2nuc = kNaN; }, "Z2nuc", "finite"},
        BadSet{"neon_alone",
               [](PinchParameters& p) {
                 p.Z1nuc = 10, p.A1 = 20, p.mb1 = 1;
                 p.Z2nuc = 10, p.A2 = 20, p.mb2 = 1;
               },
               "Z1nuc", "no free electrons"},
        BadSet{"shell_edge_beyond_the_gas",
               [](PinchParameters& p) { p.Rdist = 0.001, p.R = 2, p.Rs = 1.5; }, "Rs", "zero"},
        BadSet{"circuit_too_small", [](PinchParameters& p) { p.L = 1e-300, p.C = 1e-300; }, "L",
               "too small"}));

TEST(ValidateParameters, ReportsEverySingleProblemAtOnce) {
  PinchParameters p = DeuteriumFocusSetup();
  p.mb1 = 0, p.H = 0, p.L = 0, p.Rdist = 0;
  const auto problems = ValidateParameters(p);
  ASSERT_EQ(problems.size(), 4u);
  EXPECT_EQ(problems[0].parameter, "mb1");
  EXPECT_EQ(problems[1].parameter, "H");
  EXPECT_EQ(problems[2].parameter, "L");
  EXPECT_EQ(problems[3].parameter, "Rdist");
}

}  // namespace

}  // namespace micropinch
