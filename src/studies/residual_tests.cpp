/*
 * Judges whether a fit's residuals look like noise and words a warning when they do not.
 * TestResiduals makes one pass for signs and runs, then sums autocorrelations lag by lag into tau,
 * and last smooths the residuals over tau to find where they keep one sign. ResidualWarning only
 * reads that result, so its times must be those of the same residuals in the same order.
 */
#include "studies/residual_tests.h"

#include <algorithm>
#include <cmath>

#include "model/classic_format.h"
#include "studies/current_fit.h"

namespace micropinch {

namespace {

// The longest run of one sign among the values (0 belongs to none) into t.
void LongestRun(const std::vector<double>& values, ResidualTests* t) {
  // Zeros are skipped without ending a run: 1, 0, 2 is one run from 0 to 2 with a length of 2. If
  // there is no signed value, only longestSign is reset and the range has no meaning.
  int sign = 0;
  size_t from = 0, length = 0, longest = 0;
  t->longestSign = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const int s = values[i] > 0 ? 1 : values[i] < 0 ? -1 : 0;
    if (s == 0) continue;
    if (s != sign) sign = s, from = i, length = 0;
    ++length;
    // The strict comparison keeps the earliest of equally long runs.
    if (length > longest) {
      longest = length;
      t->longestSign = s;
      t->longestFrom = from;
      t->longestTo = i;
    }
  }
}

}  // namespace

ResidualTests TestResiduals(const std::vector<double>& residuals) {
  ResidualTests t;
  const size_t n = residuals.size();
  t.points = n;
  t.effectivePoints = static_cast<double>(n);
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    const double r = residuals[i];
    const int s = r > 0 ? 1 : r < 0 ? -1 : 0;
    if (s == 0) continue;
    s > 0 ? ++t.positive : ++t.negative;
    if (s != sign) ++t.runs, sign = s;
  }
  // This raw run stands only if the early return below is taken; otherwise the run of the smoothed
  // residuals replaces it.
  LongestRun(residuals, &t);
  const double np = static_cast<double>(t.positive), nm = static_cast<double>(t.negative);
  const double m = np + nm;
  // With fewer than 2 of a sign runsZ stays NaN, which compares false with the limit. For 3
  // positive, 3 negative and 3 runs, 4 runs are expected with a variance of 3 * 2 / 5 = 1.2, so z
  // is about -0.91.
  if (t.positive >= 2 && t.negative >= 2) {
    t.expectedRuns = 2 * np * nm / m + 1;
    const double variance = (t.expectedRuns - 1) * (t.expectedRuns - 2) / (m - 1);
    if (variance > 0)
      t.runsZ = (static_cast<double>(t.runs) - t.expectedRuns) / std::sqrt(variance);
  }

  double sumSquares = 0;
  for (double r : residuals) sumSquares += r * r;
  // Written as a negation so that a NaN sum also returns here, before the division by it; tau
  // stays 1.
  if (!(sumSquares > 0) || n < 2) {
    t.structured = t.runsZ < kRunsZLimit;
    return t;
  }
  // Keeps the work near kAutocorrelationWork products: 20000 points get 1000 lags, 500 points all
  // 499.
  const size_t maxLag =
      std::min(n - 1, std::max<size_t>(1, kAutocorrelationWork / std::max<size_t>(n, 1)));
  const double noiseLevel = 2 / std::sqrt(static_cast<double>(n));
  double tau = 1;
  for (size_t k = 1; k <= maxLag; ++k) {
    double sum = 0;
    for (size_t i = 0; i + k < n; ++i) sum += residuals[i] * residuals[i + k];
    const double rho = sum / sumSquares;
    if (k == 1) t.lag1 = rho;
    // lag1 is stored before this can leave the loop. Only positive terms reach tau, so it cannot
    // fall below 1: at 400 points the level is 0.1, and 0.5, 0.2, 0.05 give 1 + 1 + 0.4 = 2.4.
    if (!(rho > noiseLevel)) break;
    tau += 2 * rho;
  }
  t.lag1Z = t.lag1 * std::sqrt(static_cast<double>(n));
  t.structured = t.runsZ < kRunsZLimit || t.lag1Z > kLag1Limit;
  t.autocorrelationTime = tau;
  t.effectivePoints = static_cast<double>(n) / tau;
  // Where they stay of one sign: the longest run of the residuals' running mean over
  // tau points, which the noise does not break up.
  const std::vector<double> smooth = RunningMean(residuals, static_cast<size_t>(tau / 2));
  LongestRun(smooth, &t);
  return t;
}

std::string ResidualWarning(const ResidualTests& t, const std::vector<double>& timesUs) {
  // longestFrom never exceeds longestTo, so this one check covers both lookups in timesUs.
  if (!t.structured || t.longestTo >= timesUs.size()) return "";
  const size_t length = t.longestTo - t.longestFrom + 1;
  std::string line =
      "the residuals are not noise: " + std::to_string(t.runs) + " runs of one sign where " +
      ClassicText("%.0f", t.expectedRuns) + " are expected (z = " + ClassicText("%.3g", t.runsZ) +
      "), lag-1 autocorrelation " + ClassicText("%.2g", t.lag1) + " (" +
      ClassicText("%.2g", t.lag1Z) + " times its noise level); they stay " +
      (t.longestSign > 0 ? "positive" : "negative") + " from " +
      ClassicText("%.4g", timesUs[t.longestFrom]) + " to " +
      ClassicText("%.4g", timesUs[t.longestTo]) + " us (" + std::to_string(length) + " points)";
  // At 500 points tau has to reach 5 for the offset hint; up to 100 points any tau does, as it is
  // at least 1.
  if (100 * t.autocorrelationTime >= static_cast<double>(t.points)) {
    line += ": a baseline offset or a part of the curve that the model misses? try --free offset";
  } else {
    line += ": correlated noise (an oversampled or filtered record)? the uncertainties count " +
            ClassicText("%.0f", t.effectivePoints) + " independent points";
  }
  return line;
}

}  // namespace micropinch
