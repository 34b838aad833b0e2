#include "figures/axis_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace micropinch {
namespace {

struct AxisCase {
  double low, high;
  const char* baseUnit;
  const char* unit;
  std::vector<std::string> labels;
};

class ScaleAxisTable : public ::testing::TestWithParam<AxisCase> {};

TEST_P(ScaleAxisTable, ShowsThePrefixedUnitAndRoundTicksOverTheData) {
  const AxisCase& c = GetParam();
  const AxisScale s = ScaleAxis(c.low, c.high, c.baseUnit);
  EXPECT_EQ(s.unit, c.unit);
  EXPECT_EQ(s.labels, c.labels);
  ASSERT_FALSE(s.ticks.empty());
  // The ticks reach over the data, in the shown unit.
  EXPECT_LE(s.ticks.front(), c.low / s.factor * (1 + 1e-12) + 1e-300);
  EXPECT_GE(s.ticks.back(), c.high / s.factor * (1 - 1e-12) - 1e-300);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, ScaleAxisTable,
    ::testing::Values(
        // A discharge current to 156 kA: kA, no multiplier.
        AxisCase{0, 155962, "A", "kA", {"0", "50", "100", "150", "200"}},
        // A trace of 1.8 us.
        AxisCase{0, 1.804e-6, "s", "us", {"0.0", "0.5", "1.0", "1.5", "2.0"}},
        // Residuals of either sign: "-1" stays a minus and one, zero is "0", not "-0".
        AxisCase{-2600, 2400, "A", "kA", {"-3", "-2", "-1", "0", "1", "2", "3"}},
        // Nanoseconds near a pinch.
        AxisCase{2e-9, 5.5e-9, "s", "ns", {"2", "3", "4", "5", "6"}},
        // A pure number keeps its values as they are.
        AxisCase{0, 0.0042, "", "", {"0.000", "0.001", "0.002", "0.003", "0.004", "0.005"}},
        // Equal ends are widened around the value.
        AxisCase{5000, 5000, "A", "kA", {"4.7", "4.8", "4.9", "5.0", "5.1", "5.2", "5.3"}}));

TEST(PrefixPower, BringsTheLargestMagnitudeIntoOneToAThousand) {
  EXPECT_EQ(PrefixPower(999.9999), 0);
  EXPECT_EQ(PrefixPower(1000), 1);
  EXPECT_EQ(PrefixPower(1), 0);
  EXPECT_EQ(PrefixPower(0.999), -1);
  EXPECT_EQ(PrefixPower(1e-6), -2);
  EXPECT_EQ(PrefixPower(0), 0);
  EXPECT_EQ(PrefixPower(1e30), 3);  // beyond G the largest prefix stays
  EXPECT_EQ(PrefixSymbol(PrefixPower(3.2e-7)), "n");
}

TEST(TickLabel, NeverShowsANegativeZero) {
  EXPECT_EQ(TickLabel(-0.0, 1), "0.0");
  EXPECT_EQ(TickLabel(-1e-17, 2), "0.00");
  EXPECT_EQ(TickLabel(-1.0, 1), "-1.0");
}

}  // namespace
}  // namespace micropinch
