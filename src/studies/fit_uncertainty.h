#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "studies/residual_tests.h"

namespace micropinch {

// What the fit's statistical uncertainties rest on. The covariance of the fitted
// parameters is noise^2 tau (J^T J)^-1: the noise of one point squared, times the
// residuals' autocorrelation time tau (residual_tests.h), so that correlated residuals
// count as n_eff = n / tau independent points and every sigma grows by
// sqrt(n / n_eff) = sqrt(tau). The noise of one point is, in this order of preference:
//  - known: given (--sigma A, or a baseline's scatter) with its source; then the
//    reduced chi^2, SSR / (noise^2 (n - p)), says whether the model and the noise
//    together account for the residuals (about 1 when they do);
//  - the residuals' own: sqrt(SSR / (n - p)), n points and p free parameters.
// These sigmas are statistical: the model's numerical error (step_error.h) comes on top.

struct ErrorBars {
  double noise = std::numeric_limits<double>::quiet_NaN();  // A, one point
  std::string noiseSource;  // "residuals", or the known noise's source ("--sigma")
  double autocorrelationTime = 1;
  double effectivePoints = 0;
  double inflation = 1;  // sqrt(tau)
  // SSR / (noise^2 (n - p)) with a known noise; NaN otherwise.
  double reducedChiSquare = std::numeric_limits<double>::quiet_NaN();
  // A^2: the variance that multiplies (J^T J)^-1, and one unit of chi^2 in sums of squares.
  double chiSquareUnit = std::numeric_limits<double>::quiet_NaN();
  // A current integrated from a record of dI/dt: the covariance is instead the sandwich of
  // the integrated baseline noise, a random walk (current_fit.cpp), and these sigmas'
  // noise, points and inflation are those of the residuals alone.
  bool integratedWalk = false;
};

// knownNoise > 0 (A) is the known noise of one point from knownSource; 0 takes the
// residuals'. points > freeParameters.
ErrorBars MakeErrorBars(const ResidualTests& tests, double sumOfSquares, size_t points,
                        size_t freeParameters, double knownNoise, const std::string& knownSource);

// The parameters whose linear uncertainty does not tell and that get a profile interval:
// a correlation beyond kProfileCorrelation with another, an uncertainty not determined,
// or one sigma to either side reaching beyond a bound; all with `all`. covariance n x n.
inline constexpr double kProfileCorrelation = 0.99;
std::vector<bool> ProfileWanted(const std::vector<double>& covariance,
                                const std::vector<double>& values, const std::vector<double>& lower,
                                const std::vector<double>& upper, bool all);

}  // namespace micropinch
