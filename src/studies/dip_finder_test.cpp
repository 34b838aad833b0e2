#include "studies/dip_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace micropinch {

namespace {

// A discharge: a sine's rise to a peak of 100 kA at 1 us, then (with a pinch) a fall of
// `dip` of the peak in 50 ns to 1.4 us, a rise of 0.6 of that, and a decay to far
// below the dip; with `noise` of the peak, Gaussian, seeded.
struct Record {
  std::vector<double> us, amps;
};
Record MakeRecord(bool pinch, double dip, double noise, size_t n = 2000) {
  Record r;
  std::mt19937_64 random(7);
  std::normal_distribution<double> gauss(0, 1);
  for (size_t i = 0; i < n; ++i) {
    const double t = 2.4 * static_cast<double>(i) / static_cast<double>(n - 1);
    double a = 1e5 * std::sin(M_PI / 2 * std::min(t, 1.0));
    if (t > 1) a = 1e5 * (1 - 0.05 * (t - 1));  // the bank's slow decline after the peak
    if (pinch && t > 1.35) {
      const double into = std::min(1.0, (t - 1.35) / 0.05);
      a -= dip * 1e5 * into;
      if (t > 1.4) a += 0.6 * dip * 1e5 * (1 - std::exp(-(t - 1.4) / 0.03));
      if (t > 1.55) a -= 0.6e5 * (t - 1.55);  // the later decay, far below the dip
    }
    r.us.push_back(t);
    r.amps.push_back(a + noise * 1e5 * gauss(random));
  }
  return r;
}

// The first dip after the peak that stands out, its time and depth, whatever the decay
// after it; none where the current only declines or where the dip is within the noise.
TEST(DipFinder, FindsThePinchAndNotTheNoise) {
  const struct {
    const char* what;
    bool pinch;
    double dip, noise;
    bool found;
  } cases[] = {
      {"a 25 % dip in 1 % noise, then a decay below it", true, 0.25, 0.01, true},
      {"an 8 % dip without noise", true, 0.08, 0, true},
      {"a decline with no dip, 1 % noise", false, 0, 0.01, false},
      {"a decline with no dip, 3 % noise", false, 0, 0.03, false},
      {"a 1 % dip, below the share of the peak", true, 0.01, 0.001, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Record r = MakeRecord(c.pinch, c.dip, c.noise);
    const PinchDip d = FindPinchDip(r.us, r.amps);
    EXPECT_EQ(d.found, c.found) << d.depth << " " << d.rise << " " << d.threshold;
    EXPECT_NEAR(d.peakTime, 1.0, 0.2);  // the sine is flat at its top
    EXPECT_NEAR(d.noise, c.noise * 1e5, 0.15 * c.noise * 1e5 + 1);
    if (!c.found || !d.found) continue;
    // Within a few of the 1.2 ns points of the dip; the running mean alone (+-24 ns)
    // places it late.
    EXPECT_NEAR(d.time, 1.4, 0.005);
    // From the peak: the bank's decline to 1.4 us (2 %) and the dip.
    EXPECT_NEAR(d.depth, (0.02 + c.dip) * 1e5, 0.015 * 1e5);
    EXPECT_NEAR(d.current, 1e5 * (0.98 - c.dip), 0.015e5);
    // 0.6 of the dip, less the bank's decline and the running mean's blunting.
    EXPECT_GT(d.rise, 0.3 * c.dip * 1e5);
    EXPECT_LT(d.rise, 0.6 * c.dip * 1e5);
  }
}

TEST(DipFinder, ThresholdIsTheShareOrTheNoiseOfTheMean) {
  const Record quiet = MakeRecord(false, 0, 0.001);
  const PinchDip q = FindPinchDip(quiet.us, quiet.amps);
  EXPECT_DOUBLE_EQ(q.threshold, kDipPeakShare * q.peakCurrent);
  const Record loud = MakeRecord(false, 0, 0.5);
  const PinchDip l = FindPinchDip(loud.us, loud.amps);
  EXPECT_NEAR(l.threshold, kDipNoiseWidths * l.noise / std::sqrt(41.0), 1e-9 * l.threshold);
  EXPECT_GT(l.threshold, kDipPeakShare * std::abs(l.peakCurrent));
  EXPECT_EQ(PointNoise({1, 2, 3, 4}), 0);
}

}  // namespace

}  // namespace micropinch
