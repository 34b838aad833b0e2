/*
 * Checks which parameter sets ValidateParameters accepts and, for refused ones, which parameter it
 * blames and in what words. Apart from the all-zero set, each refused set is a runnable example
 * setup with one or a few values spoiled, so that the refusal can be put down to them. The table
 * of hand-picked cases looks at the first problem only, while the sweep over extreme values
 * accepts a mention of the changed input in any of the problems. The tests share constants and
 * helpers but no mutable state.
 */
#include "model/parameter_validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "model/example_setups.h"
#include "model/parameter_inputs.h"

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
  // The smallest im that passes the single-value check; the validator tries one step and then im -
  // 1 more, which is none here.
  p.im = 1;
  p.Out = 7;
  p.T1low = std::numeric_limits<double>::quiet_NaN();  // the window never counts
  EXPECT_TRUE(ValidateParameters(p).empty());

  // The neon-like refusal needs every present component to have Z = 10. Component 1 keeps its own
  // charge and half the abundance, so it still supplies free electrons and the set passes.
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
  // Exactly one problem: with L = 0 the product L*C is 0, not negative, so the sign rule for the
  // pair stays silent, and the derived checks are skipped once the list holds anything. ASSERT
  // also guards the indexing below.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].parameter, "L");
  EXPECT_EQ(problems[0].message,
            "L = 0 nH: the circuit needs an inductance (L*C > 0 for 1/sqrt(L*C))");
}

struct BadSet {
  const char* name;
  // Edits a copy of the deuterium setup in place; what it leaves alone stays runnable.
  std::function<void(PinchParameters&)> spoil;
  const char* parameter;  // the one to blame
  const char* words;      // part of the message
};

// GoogleTest finds this overload through the namespace of BadSet and prints the case's name
// instead of the raw bytes of the struct.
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
  // Only the first problem is compared, so a case may cause further ones; the blamed parameter
  // must come first in the validator's order of checks.
  EXPECT_EQ(problems[0].parameter, c.parameter);
  EXPECT_NE(problems[0].message.find(c.words), std::string::npos) << problems[0].message;
  // Searching backwards from position 0 can match only at position 0, so this tests that the
  // message begins with the blamed parameter and its value.
  EXPECT_EQ(problems[0].message.rfind(std::string(c.parameter) + " = ", 0), 0u)
      << problems[0].message;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kMax = std::numeric_limits<double>::max();
// The smallest positive double, a subnormal: it passes checks for a value above zero, yet dividing
// by it can overflow.
const double kTiniest = std::numeric_limits<double>::denorm_min();

// The cases reach every stage of the validator: single values, pairs, derived constants, initial
// state and first row. To reach a later stage a set must pass all earlier ones. With R = 1e-300
// and Rs = 0 the square underflows, so the area is zero; with R = 1e-30 the area is about 3e-60,
// still a number, and the ions per cm fail instead. With Rs = 1.5 and Rdist = 0.001 the density
// factor exp(-1500) underflows to zero. L and C both at 1e-300 are equally extreme, and the tie
// goes to L, first in menu order.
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
                 // Both components become neon, so whichever is present keeps its electrons. The
                 // masses and atom counts are valid, which lets the set through the single-value
                 // checks to the derived one. Z1nuc is blamed because component 1 is present.
                 p.Z1nuc = 10, p.A1 = 20, p.mb1 = 1;
                 p.Z2nuc = 10, p.A2 = 20, p.mb2 = 1;
               },
               "Z1nuc", "no free electrons"},
        BadSet{"shell_edge_beyond_the_gas",
               [](PinchParameters& p) { p.Rdist = 0.001, p.R = 2, p.Rs = 1.5; }, "Rs", "zero"},
        BadSet{"circuit_too_small", [](PinchParameters& p) { p.L = 1e-300, p.C = 1e-300; }, "L",
               "too small"},
        BadSet{"no_steps_per_row", [](PinchParameters& p) { p.im = 0; }, "im", "at least one step"},
        BadSet{"charge_below_hydrogen", [](PinchParameters& p) { p.Z1nuc = 0.5; }, "Z1nuc",
               "at least 1"},
        // Values as stored, not as the menu would show them: t0 * 1e6 is no number.
        BadSet{"t0_beyond_microseconds", [](PinchParameters& p) { p.t0 = kMax; }, "t0",
               "t0 = 1.79769e+308 s: "},
        // The reasons that used to blame another parameter or none.
        BadSet{"axial_field_blows_the_column_apart", [](PinchParameters& p) { p.Bz = 1e6; }, "Bz",
               "pressure of the axial field"},
        BadSet{"pressure_beyond_the_numbers", [](PinchParameters& p) { p.P = 1e300; }, "P",
               "beyond the range of numbers"},
        BadSet{"radius_too_small_for_numbers", [](PinchParameters& p) { p.R = 1e-300, p.Rs = 0; },
               "R", "underflows to zero"},
        BadSet{"abundance_beyond_the_numbers", [](PinchParameters& p) { p.ksi1 = kMax; }, "ksi1",
               "mb1*ksi1 + mb2*ksi2, are beyond the range of numbers"},
        BadSet{"abundance_too_small_for_numbers", [](PinchParameters& p) { p.ksi1 = kTiniest; },
               "ksi1", "at the axis"},
        // 1e-56 cm^-3 at the shell's edge, shown as 0.0+0 in the table.
        BadSet{"density_shown_as_zero", [](PinchParameters& p) { p.Rdist = 0.003; }, "Rs",
               "Rdist = 0.003 cm: the gas density at the shell's inner edge"},
        BadSet{"line_density_shown_as_zero", [](PinchParameters& p) { p.R = 1e-30, p.Rs = 0; }, "R",
               "ions per cm, which the table shows as zero"},
        BadSet{"gap_too_small_for_numbers", [](PinchParameters& p) { p.H = kTiniest; }, "H",
               "the axial loss rate 2*cs/H is not a finite number; it comes from"},
        BadSet{"gas_lighter_than_hydrogen", [](PinchParameters& p) { p.A1 = 1e-5, p.t0 = 1.5e-6; },
               "A1", "kinetic energy exceeds its energy"},
        BadSet{"current_of_a_tiny_capacity_overflows", [](PinchParameters& p) { p.C = 1e-300; },
               "C", "the first row of the run is undefined"}));

TEST(ValidateParameters, AnAllZeroSetListsEveryReason) {
  const auto problems = ValidateParameters(PinchParameters{});
  std::vector<std::string> named;
  for (const ParameterProblem& problem : problems) {
    named.push_back(problem.parameter);
    // The prefix includes the zero, so each message must quote the stored value and not just the
    // name.
    EXPECT_EQ(problem.message.rfind(problem.parameter + " = 0", 0), 0u) << problem.message;
  }
  // Both abundances zero: either component may be the gas meant, so each needs its
  // charge and its atoms, and the gas a mass.
  const std::vector<std::string> expected = {"Z1nuc", "mb1", "Z2nuc", "mb2", "A1", "P",     "H",
                                             "R",     "L",   "C",     "ALF", "im", "Rdist", "ksi1"};
  // The order is part of the expectation. A1 follows mb2 because the mass of the whole gas is
  // checked after the loop over both components, and ksi1 comes last because the pair checks run
  // after all single values. A2 gets no entry of its own: it is listed in the message that blames
  // A1. U, Bz, Rs and t0 are absent because zero is allowed for them.
  EXPECT_EQ(named, expected);
}

// Sets a real parameter; false for the integer fields mb1, mb2 and im.
bool SetInput(PinchParameters& p, Input input, double v) {
  // Indexed by the enumerator's number, so the order must match Input. The null entries hold the
  // places of mb1, mb2 and im, which cannot be reached through a double pointer.
  double* const fields[kInputCount] = {
      &p.Z1nuc, &p.A1, nullptr, &p.ksi1, &p.Z2nuc, &p.A2,   nullptr, &p.ksi2,  &p.P,  &p.H,
      &p.R,     &p.U,  &p.L,    &p.C,    &p.ALF,   nullptr, &p.Bz,   &p.Rdist, &p.Rs, &p.t0};
  double* field = fields[static_cast<int>(input)];
  if (field == nullptr) return false;
  *field = v;
  return true;
}

// True when the problem names `name`: as the parameter to blame, with its value among
// the others, or among the inputs its reason comes from.
bool Names(const ParameterProblem& problem, const std::string& name) {
  const std::string& m = problem.message;
  // Also finds a value quoted in the reason itself. If R is set to 1e-5 below the setup's Rs, the
  // problem blames Rs, but its text ends in "below R = 1e-05 cm" and so names R.
  if (problem.parameter == name || m.find(name + " = ") != std::string::npos) return true;
  const size_t from = m.find("; it comes from ");
  if (from == std::string::npos) return false;
  // A reason that says it comes from every parameter names whichever one is asked for.
  if (m.find("every parameter", from) != std::string::npos) return true;
  // The added comma lets the last name of the list match like the others, and the blank and comma
  // around the name keep R from matching Rdist or Rs: in "P, mb1, ksi1" the search for ksi1 looks
  // for " ksi1,".
  return (m.substr(from) + ",").find(" " + name + ",") != std::string::npos;
}

void ExpectEachRefusalNamesItsParameter(const std::vector<ParameterProblem>& problems) {
  for (const ParameterProblem& problem : problems) {
    EXPECT_NE(problem.parameter, "") << problem.message;
    EXPECT_EQ(problem.message.rfind(problem.parameter + " = ", 0), 0u) << problem.message;
  }
}

// One value of a runnable set made extreme at a time: a refusal names that parameter,
// and every reason begins with the parameter it blames.
TEST(ValidateParameters, ARefusalOfOneExtremeValueNamesThatParameter) {
  // Both signs of zero, subnormals, magnitudes near either end of the range and the non-finite
  // values, mixed with ordinary numbers that many inputs can bear.
  const double values[] = {0,     -0.0,  kTiniest, -kTiniest, 1e-300, -1e-300, 1e-100, 1e-30,
                           1e-10, 1e-5,  0.5,      2,         1e5,    1e10,    1e30,   1e100,
                           1e200, 1e300, kMax,     -kMax,     -1,     kInf,    -kInf,  kNaN};
  const PinchParameters setups[] = {DeuteriumFocusSetup(), IronVacuumSparkSetup(),
                                    TrappedIronSetup()};
  int refused = 0;
  for (const PinchParameters& setup : setups) {
    // The untouched setup must pass, or a refusal below could stem from the setup and not from the
    // changed value.
    ASSERT_TRUE(ValidateParameters(setup).empty());
    for (int i = 0; i < kInputCount; ++i) {
      const Input input = static_cast<Input>(i);
      for (double v : values) {
        // A fresh copy for each value, so that changes never add up.
        PinchParameters p = setup;
        if (!SetInput(p, input, v)) break;  // an integer field: no such values
        const auto problems = ValidateParameters(p);
        // An extreme value may still be computable; passing is no failure here, and only refusals
        // are examined.
        if (problems.empty()) continue;
        ++refused;
        // Adds the input and its value to every failure reported in this scope, including those
        // from the helper called next.
        SCOPED_TRACE(testing::Message() << InputName(input) << " = " << v);
        ExpectEachRefusalNamesItsParameter(problems);
        bool named = false;
        // One mention among all the problems is enough, since a single bad value can also break a
        // rule that blames another parameter.
        for (const ParameterProblem& problem : problems) named |= Names(problem, InputName(input));
        EXPECT_TRUE(named) << problems[0].message;
      }
    }
  }
  // Guards against a sweep that passes because nothing was refused. It tries 24 values for 17 real
  // inputs in 3 setups, 1224 sets; the infinities and NaN alone account for 153 refusals.
  EXPECT_GT(refused, 500);  // the table does reach the refusals
}

TEST(ValidateParameters, ReportsEverySingleProblemAtOnce) {
  PinchParameters p = DeuteriumFocusSetup();
  // Four single-value faults from different parts of the menu. None of them sets off a pair rule,
  // so the count stays at four, and the assertions below expect menu order, not the order of
  // assignment.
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
