#include "plots/result_series.h"

#include <gtest/gtest.h>

#include <vector>

namespace micropinch {

namespace {

// A store of n samples whose every series is given (1-based, as recorded).
struct Samples {
  PlotSeries s;
  explicit Samples(int n) {
    AllocatePlotSeries(s);
    s.sampleCount = static_cast<int16_t>(n);
    for (int i = 1; i <= n; ++i) {
      for (std::vector<double>* v :
           {&s.Radius, &s.Te, &s.Ne, &s.Ni, &s.Cur, &s.Ca, &s.beta, &s.tau})
        (*v)[i] = i;
      s.time[i] = i;
      s.nedtInterval[i] = 1;
      s.Qrad[i] = -10;
      s.Qoutf[i] = -1;
      s.Qcoul[i] = 20;
      s.Qan[i] = 2;
    }
  }
  void Set(std::vector<double>& series, std::vector<double> values) {
    for (size_t i = 0; i < values.size(); ++i) series[i + 1] = values[i];
  }
};

TEST(ResultSeries, TimeDifferenceToTheLastSampleAndTheLastTwoShareOne) {
  Samples d(4);
  d.Set(d.s.time, {0.5, 1.5, 3.0, 4.0});
  const PlotRanges r = DeriveResultSeries(d.s);
  EXPECT_EQ(d.s.timedif[1], 3.5);
  EXPECT_EQ(d.s.timedif[2], 2.5);
  EXPECT_EQ(d.s.timedif[3], 1.0);
  EXPECT_EQ(d.s.timedif[4], 1.0);  // not 0: no time difference is zero
  EXPECT_EQ(r.time.lower, 0.5);
  EXPECT_EQ(r.time.upper, 4.0);
  EXPECT_EQ(r.timedif.lower, 1.0);
  EXPECT_EQ(r.timedif.upper, 3.5);
}

TEST(ResultSeries, MagneticTermIsALossWhileNegativeAndAnInputWhilePositive) {
  Samples d(4);
  d.Set(d.s.Qmag, {-5, 5, 0, -1});
  const PlotRanges r = DeriveResultSeries(d.s);
  // Qloss = |Qrad + Qoutf (+ Qmag < 0)|, Qin = |Qcoul + Qan (+ Qmag > 0)|.
  EXPECT_EQ(std::vector<double>(d.s.Qloss.begin() + 1, d.s.Qloss.begin() + 5),
            (std::vector<double>{16, 11, 11, 12}));
  EXPECT_EQ(std::vector<double>(d.s.Qin.begin() + 1, d.s.Qin.begin() + 5),
            (std::vector<double>{22, 27, 22, 22}));
  EXPECT_EQ(d.s.Qrad[1], 10);  // the losses as magnitudes
  EXPECT_EQ(d.s.Qoutf[2], 1);
  EXPECT_EQ(d.s.Qmag[1], -5);  // keeps its sign
  EXPECT_EQ(r.Qloss.lower, 11);
  EXPECT_EQ(r.Qloss.upper, 16);
  EXPECT_EQ(r.Qin.lower, 22);
  EXPECT_EQ(r.Qin.upper, 27);
  EXPECT_EQ(r.Qtot.lower, 11);  // the common range of both
  EXPECT_EQ(r.Qtot.upper, 27);
}

TEST(ResultSeries, NeTauIsCumulated) {
  Samples d(3);
  d.Set(d.s.nedtInterval, {1e10, 2e10, 4e10});
  const PlotRanges r = DeriveResultSeries(d.s);
  EXPECT_EQ(d.s.nedt[1], 1e10);
  EXPECT_EQ(d.s.nedt[2], 3e10);
  EXPECT_EQ(d.s.nedt[3], 7e10);
  EXPECT_EQ(r.nedt.lower, 1e10);
  EXPECT_EQ(r.nedt.upper, 7e10);
}

TEST(ResultSeries, LowerLimitsAtOrBelowZeroRiseToTheSmallestPositiveSample) {
  Samples d(4);
  d.Set(d.s.Cur, {1e4, 5e4, 2e4, -3e3});  // the last sample of a "CUR < 0" run
  d.Set(d.s.tau, {0, 0, 0.5, 0.2});
  d.Set(d.s.Ni, {0, 0, 0, 0});  // nothing positive: stays as it is
  const PlotRanges r = DeriveResultSeries(d.s);
  EXPECT_EQ(r.Cur.lower, 1e4);
  EXPECT_EQ(r.Cur.upper, 5e4);
  EXPECT_EQ(r.tau.lower, 0.2);
  EXPECT_EQ(r.Ni.lower, 0);
  EXPECT_EQ(r.Ni.upper, 0);
  EXPECT_EQ(d.s.Cur[4], -3e3);  // the sample itself is kept
}

TEST(ResultSeries, ASingleSampleTakesItsTimeSinceTheStart) {
  Samples d(1);
  d.Set(d.s.time, {0.0012});
  const PlotRanges r = DeriveResultSeries(d.s);
  EXPECT_EQ(d.s.timedif[1], 0.0012);
  EXPECT_EQ(r.timedif.lower, 0.0012);
  EXPECT_EQ(r.timedif.upper, 0.0012);
  EXPECT_EQ(r.Radius.lower, 1);
}

}  // namespace

}  // namespace micropinch
