/*
 * Derives the plotted series in place and gathers the axis limits of each. Time limits come first
 * because the time differences are measured from the latest time, and every derived series is
 * completed before its own limits are taken. The power balance is summed with signs and only then
 * turned into magnitudes. Apart from the time pair, limits pass through PlottedLimits, which lifts
 * a lower limit that a logarithmic axis cannot show.
 */
#include "plots/result_series.h"

#include <cmath>
#include <span>

#include "plotlib/curves.h"
#include "plotlib/plot_math.h"

namespace micropinch {

namespace {

// The data limits of a series over 1..n.
RangePair Limits(int16_t n, const std::vector<double>& series) {
  const auto [min, max] = SeriesMinMax(1, n, series);
  return RangePair{min, max};
}

// A lower limit <= 0 raised to the smallest positive sample, when there is one.
RangePair ForLogarithmicAxis(RangePair range, int16_t n, const std::vector<double>& series) {
  if (range.lower > 0) return range;
  double smallest = 0;
  for (int i = 1; i <= n; ++i) {
    const double v = series[static_cast<size_t>(i)];
    // Zero in smallest means that no positive sample has been found yet, so a series without one
    // keeps its limit.
    if (v > 0 && (smallest == 0 || v < smallest)) smallest = v;
  }
  if (smallest > 0) range.lower = smallest;
  return range;
}

RangePair PlottedLimits(int16_t n, const std::vector<double>& series) {
  return ForLogarithmicAxis(Limits(n, series), n, series);
}

}  // namespace

bool TimeStood(const PlotSeries& s) {
  if (s.sampleCount < 2) return false;
  for (int i = 2; i <= s.sampleCount; ++i) {
    if (s.time[static_cast<size_t>(i)] != s.time[1]) return false;
  }
  return true;
}

PlotRanges DeriveResultSeries(PlotSeries& s) {
  const int16_t n = s.sampleCount;
  const auto at = [](std::vector<double>& v, int i) -> double& {
    return v[static_cast<size_t>(i)];
  };
  PlotRanges r;
  r.time = Limits(n, s.time);

  for (int i = 1; i <= n; ++i) at(s.timedif, i) = std::fabs(r.time.upper - at(s.time, i));
  if (n > 1 && !TimeStood(s)) {
    // The last sample's difference to itself is 0, so it borrows its neighbour's: times 0.5, 1.5,
    // 3, 4 give 3.5, 2.5, 1, 1.
    at(s.timedif, n) = std::fabs(at(s.timedif, n - 1));
  } else {
    for (int i = 1; i <= n; ++i) at(s.timedif, i) = std::fabs(at(s.time, i));
  }
  r.timedif = PlottedLimits(n, s.timedif);
  r.Radius = PlottedLimits(n, s.Radius);
  r.Te = PlottedLimits(n, s.Te);
  r.Ne = PlottedLimits(n, s.Ne);
  r.Ni = PlottedLimits(n, s.Ni);
  r.Cur = PlottedLimits(n, s.Cur);

  for (int i = 1; i <= n; ++i) {
    const double qmag = at(s.Qmag, i);
    at(s.Qloss, i) = at(s.Qrad, i) + at(s.Qoutf, i);
    if (qmag < 0) at(s.Qloss, i) = at(s.Qloss, i) + qmag;
    at(s.Qin, i) = at(s.Qcoul, i) + at(s.Qan, i);
    if (qmag > 0) at(s.Qin, i) = at(s.Qin, i) + qmag;
  }
  // Magnitudes must wait until the signed sums are done: Qrad -10, Qoutf -1 and Qmag -5 add up to
  // -16, which is plotted as 16.
  for (int i = 1; i <= n; ++i) {
    for (std::vector<double>* v : {&s.Qloss, &s.Qin, &s.Qrad, &s.Qoutf, &s.Qcoul, &s.Qan})
      at(*v, i) = std::fabs(at(*v, i));
  }
  r.Qloss = PlottedLimits(n, s.Qloss);
  r.Qin = PlottedLimits(n, s.Qin);
  r.Qtot = RangePair{MinOf(r.Qloss.lower, r.Qin.lower), MaxOf(r.Qloss.upper, r.Qin.upper)};

  at(s.nedt, 1) = at(s.nedtInterval, 1);
  for (int i = 2; i <= n; ++i) at(s.nedt, i) = at(s.nedt, i - 1) + at(s.nedtInterval, i);
  r.nedt = PlottedLimits(n, s.nedt);
  r.Ca = PlottedLimits(n, s.Ca);
  r.beta = PlottedLimits(n, s.beta);
  r.tau = PlottedLimits(n, s.tau);
  return r;
}

}  // namespace micropinch
