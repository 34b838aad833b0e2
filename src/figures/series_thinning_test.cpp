/*
 * Tests that thinning leaves a short series alone and keeps a long one's ends, spike and gap.
 */
#include "figures/series_thinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace micropinch {

namespace {

TEST(ThinSeries, AShortSeriesStaysWhole) {
  const std::vector<double> x = {1, 2, 3}, y = {4, 5, 6};
  std::vector<double> tx, ty;
  ThinSeries(x, y, 1, &tx, &ty);
  EXPECT_EQ(tx, x);
  EXPECT_EQ(ty, y);
}

TEST(ThinSeries, KeepsTheEndsASpikeAndAGap) {
  std::vector<double> x, y;
  for (int i = 0; i < 100000; ++i) {
    x.push_back(i);
    y.push_back(std::sin(i * 1e-4));
  }
  y[54321] = 50;   // one sample's spike
  y[77777] = NAN;  // a point without a value
  std::vector<double> tx, ty;
  ThinSeries(x, y, 100, &tx, &ty);
  // 100 runs with about four picks each; in a smooth run the extremes are mostly its ends, which
  // makes room for the gap's extra point.
  EXPECT_LE(tx.size(), 400u);
  EXPECT_EQ(tx.front(), 0);
  EXPECT_EQ(tx.back(), 99999);
  EXPECT_TRUE(std::is_sorted(tx.begin(), tx.end()));
  // NaN is ordered below every number here, since a plain < with NaN could hide the spike.
  EXPECT_EQ(*std::max_element(
                ty.begin(), ty.end(),
                [](double a, double b) { return std::isnan(a) || (!std::isnan(b) && a < b); }),
            50);
  EXPECT_TRUE(std::any_of(ty.begin(), ty.end(), [](double v) { return std::isnan(v); }));
}

}  // namespace
}  // namespace micropinch
