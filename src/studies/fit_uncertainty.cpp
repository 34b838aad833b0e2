#include "studies/fit_uncertainty.h"

#include <algorithm>
#include <cmath>

namespace micropinch {

ErrorBars MakeErrorBars(const ResidualTests& tests, double sumOfSquares, size_t points,
                        size_t freeParameters, double knownNoise, const std::string& knownSource) {
  ErrorBars bars;
  const double dof = static_cast<double>(points) - static_cast<double>(freeParameters);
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
  bars.chiSquareUnit = bars.noise * bars.noise * bars.autocorrelationTime;
  return bars;
}

std::vector<bool> ProfileWanted(const std::vector<double>& covariance,
                                const std::vector<double>& values, const std::vector<double>& lower,
                                const std::vector<double>& upper, bool all) {
  const size_t n = values.size();
  std::vector<bool> wanted(n, all);
  for (size_t a = 0; a < n; ++a) {
    const double va = covariance[a * n + a];
    const double sigma = std::sqrt(va);
    if (!(va >= 0) || !std::isfinite(sigma)) {
      wanted[a] = true;
      continue;
    }
    if (values[a] - sigma < lower[a] || values[a] + sigma > upper[a]) wanted[a] = true;
    for (size_t b = 0; b < n; ++b) {
      if (b == a) continue;
      const double c = covariance[a * n + b] / std::sqrt(va * covariance[b * n + b]);
      if (std::abs(c) > kProfileCorrelation) wanted[a] = true;
    }
  }
  return wanted;
}

}  // namespace micropinch
