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

TEST(ScaleAxisWithPrefix, ResidualsInTheCurrentsUnit) {
  const AxisScale s = ScaleAxisWithPrefix(-40, 40, "A", 1);  // 40 A of a current in kA
  EXPECT_EQ(s.unit, "kA");
  EXPECT_EQ(s.labels, (std::vector<std::string>{"-0.04", "-0.02", "0.00", "0.02", "0.04"}));
}

TEST(TrimToData, EndsAtTheDataWithItsMarginAndKeepsTheTicksInside) {
  AxisScale s = ScaleAxis(-2600, 155962, "A");  // ticks -50 ... 200 kA
  TrimToData(&s, -2600, 155962, 0);
  EXPECT_DOUBLE_EQ(s.low, -2.6);
  EXPECT_DOUBLE_EQ(s.high, 155.962);
  EXPECT_EQ(s.labels, (std::vector<std::string>{"0", "50", "100", "150"}));
  // Too few ticks left: made again with more.
  const AxisScale more =
      ScaleToData([](int n) { return ScaleAxis(0.0015, 0.014, "", n); }, 0.0015, 0.014, 0, 6);
  EXPECT_GE(more.ticks.size(), 3u);
}

TEST(ScaleLogAxis, DecadesOrTheirTwosAndFives) {
  std::vector<double> minor;
  const AxisScale wide = ScaleLogAxis(0.5, 2000, &minor);
  EXPECT_EQ(wide.labels, (std::vector<std::string>{"1", "10", "100", "1000"}));
  EXPECT_EQ(minor.front(), 0.5);
  EXPECT_EQ(minor.back(), 2000);
  EXPECT_EQ(ScaleLogAxis(1, 10).labels, (std::vector<std::string>{"1", "2", "5", "10"}));
  EXPECT_EQ(ScaleLogAxis(0.02, 0.3).labels,
            (std::vector<std::string>{"0.02", "0.05", "0.1", "0.2"}));
  // Less than a factor 2.5: linear ticks on the logarithmic axis.
  EXPECT_GE(ScaleLogAxis(3, 4).ticks.size(), 2u);
}

TEST(ScaleAxisInDecades, APowerOfTenInTheUnitForLargeOrSmallValues) {
  EXPECT_EQ(ScaleAxisInDecades(0, 1.5e20, "cm\u207b\u00b3").unit, "10\u00b2\u2070 cm\u207b\u00b3");
  EXPECT_EQ(ScaleAxisInDecades(0, 0.004, "").unit, "10\u207b\u00b3");
  const AxisScale plain = ScaleAxisInDecades(0, 2, "cm");
  EXPECT_EQ(plain.unit, "cm");
  EXPECT_EQ(plain.factor, 1);
}

TEST(SignificantText, FixedInTheMiddleScientificBeyondInTheCLocale) {
  EXPECT_EQ(SignificantText(1573.58, 3), "1570");
  EXPECT_EQ(SignificantText(1.0134, 3), "1.01");
  EXPECT_EQ(SignificantText(0.5, 3), "0.5");
  EXPECT_EQ(SignificantText(-0.0, 3), "0");
  EXPECT_EQ(SignificantText(2.5e7, 2), "2.5e+07");
  EXPECT_EQ(FigureUnitText("us"), "\u00b5s");
  EXPECT_EQ(FigureUnitText("torr"), "torr");
  EXPECT_EQ(AxisTitle("time", "us"), "time (\u00b5s)");
  EXPECT_EQ(AxisTitle("ksi2", ""), "ksi2");
  EXPECT_EQ(TitleName("/data/shots/shot-17.csv"), "shot-17.csv");
  EXPECT_EQ(TitleName("a-very-long-name-of-a-trace-file-from-the-scope.csv", 20),
            "a-very-lo...cope.csv");
  EXPECT_EQ(TitleName("\u00b5\u00b5\u00b5\u00b5\u00b5\u00b5\u00b5\u00b5", 7),
            "\u00b5\u00b5...\u00b5\u00b5");
}

}  // namespace
}  // namespace micropinch
