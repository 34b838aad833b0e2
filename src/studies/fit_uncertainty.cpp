/*
 * Turns a fit's residual statistics into error bars and decides from its covariance which
 * parameters need a profile interval. The functions share no state and run no model; the rises of
 * chi^2 that ProfileReasons judges through LinearCheck::Misses come in from the caller. NaN stands
 * for "not determined" throughout, so the direction in which a comparison is written decides where
 * such a value ends up.
 */
#include "studies/fit_uncertainty.h"

#include <algorithm>
#include <cmath>

namespace micropinch {

ErrorBars MakeErrorBars(const ResidualTests& tests, double sumOfSquares, size_t points,
                        size_t freeParameters, double knownNoise, const std::string& knownSource) {
  ErrorBars bars;
  // Converted before subtracting, because a size_t difference would wrap when there are more
  // parameters than points.
  const double dof = static_cast<double>(points) - static_cast<double>(freeParameters);
  // Never below 1, so effectivePoints cannot exceed points; with 1.0 as the first argument, a NaN
  // time also gives 1.
  bars.autocorrelationTime = std::max(1.0, tests.autocorrelationTime);
  bars.effectivePoints = static_cast<double>(points) / bars.autocorrelationTime;
  bars.inflation = std::sqrt(bars.autocorrelationTime);
  if (knownNoise > 0) {
    bars.noise = knownNoise;
    bars.noiseSource = knownSource;
    if (dof > 0) bars.reducedChiSquare = sumOfSquares / (knownNoise * knownNoise * dof);
  } else {
    bars.noiseSource = "residuals";
    if (dof > 0) bars.noise = std::sqrt(sumOfSquares / dof);
  }
  // With SSR 9600, 100 points, 4 parameters and tau 4, the noise is 10 and this is 400. It stays
  // NaN when the noise is NaN.
  bars.chiSquareUnit = bars.noise * bars.noise * bars.autocorrelationTime;
  return bars;
}

const char* ProfileReasonName(ProfileReason reason) {
  switch (reason) {
    case ProfileReason::kNone:
      return "";
    case ProfileReason::kUndetermined:
      return "undetermined";
    case ProfileReason::kBound:
      return "bound";
    case ProfileReason::kCorrelation:
      return "correlation";
    case ProfileReason::kStop:
      return "stop";
    case ProfileReason::kCurvature:
      return "curvature";
    case ProfileReason::kAsked:
      return "asked";
  }
  return "";
}

bool LinearCheck::Misses() const {
  // A NaN rise compares false, so a check that was not made never counts as a miss.
  return std::abs(below - 1) > kLinearMiss || std::abs(above - 1) > kLinearMiss;
}

std::vector<double> CovarianceDirection(const std::vector<double>& covariance, size_t n, size_t j) {
  const double variance = covariance[j * n + j];
  const double sigma = std::sqrt(variance);
  // Written as a negation so that a NaN variance is refused too.
  if (!(variance > 0) || !std::isfinite(sigma)) return {};
  std::vector<double> d(n);
  for (size_t k = 0; k < n; ++k) {
    // A parameter whose uncertainty is not determined has no row in the covariance: it
    // is held where it is, as the covariance of the others was made with it held.
    if (k != j && !std::isfinite(covariance[k * n + k])) {
      d[k] = 0;
      continue;
    }
    // For k == j this is sigma itself. With sigmas 2 and 0.5 and correlation 0.8, the direction of
    // the first is {2, 0.4}.
    d[k] = covariance[k * n + j] / sigma;
    if (!std::isfinite(d[k])) return {};
  }
  return d;
}

std::vector<ProfileReason> ProfileReasons(const std::vector<double>& covariance,
                                          const std::vector<double>& values,
                                          const std::vector<double>& lower,
                                          const std::vector<double>& upper, bool all,
                                          const std::vector<LinearCheck>& checks) {
  const size_t n = values.size();
  std::vector<ProfileReason> reasons(n, ProfileReason::kNone);
  for (size_t a = 0; a < n; ++a) {
    ProfileReason& reason = reasons[a];
    const double va = covariance[a * n + a];
    const double sigma = std::sqrt(va);
    bool correlated = false;
    for (size_t b = 0; b < n && va >= 0; ++b) {
      if (b == a) continue;
      // NaN when b has no determined variance, which then does not mark a as correlated.
      const double c = covariance[a * n + b] / std::sqrt(va * covariance[b * n + b]);
      if (std::abs(c) > kProfileCorrelation) correlated = true;
    }
    const bool checked = a < checks.size();
    if (!(va >= 0) || !std::isfinite(sigma)) {
      reason = ProfileReason::kUndetermined;
    } else if (values[a] - sigma < lower[a] || values[a] + sigma > upper[a] ||
               (checked && checks[a].outside)) {
      reason = ProfileReason::kBound;
    } else if (correlated) {
      reason = ProfileReason::kCorrelation;
    } else if (checked && checks[a].Misses()) {
      // Misses() judges the rises; the field misses only tells whether a refit supplied one.
      reason = checks[a].misses ? ProfileReason::kStop : ProfileReason::kCurvature;
    } else if (all) {
      reason = ProfileReason::kAsked;
    }
  }
  return reasons;
}

}  // namespace micropinch
