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

// Why a parameter gets a profile interval (profile_likelihood.h), or kNone: its linear
// uncertainty does not tell because
//  - kUndetermined: the Jacobian does not determine it;
//  - kBound: one sigma to either side reaches beyond a bound;
//  - kCorrelation: it correlates beyond kProfileCorrelation with another;
//  - kStop: the linearisation's own check (below) misses where one end of its straight
//    step put points of the window after the run's stop, so that end is a refit's;
//  - kCurvature: the linearisation's own check misses;
//  - kAsked: none of these, but every parameter's was asked for (--profile).
// The first that applies, in this order.
enum class ProfileReason { kNone, kUndetermined, kBound, kCorrelation, kStop, kCurvature, kAsked };
// The report's word for it: "", "undetermined", "bound", "correlation", "stop",
// "curvature", "asked".
const char* ProfileReasonName(ProfileReason reason);

// The linearisation's check, two model runs a parameter: the sum of squares at the optimum
// moved by -1 and +1 sigma of parameter j along its direction of the covariance,
// d = C e_j / sigma_j (each other parameter by as much as it correlates with j, as the
// profile would refit it), where the quadratic that the covariance stands for rises by one
// unit of chi^2 exactly. In a curved valley the straight step leaves the valley's floor
// and the rise is far more than 1; in a measure flatter than its quadratic, far less.
// An end whose straight step puts points after the run's stop (misses by their whole
// current) is judged by a refit instead: the others refitted with the parameter held
// there, as the profile's first step would. A rise that misses 1 by more than
// kLinearMiss on either side (or an end beyond the bounds, which counts as kBound) says
// that the linear sigma does not tell.
inline constexpr double kLinearMiss = 0.5;
struct LinearCheck {
  // The rise of chi^2 at -d and +d; NaN when not checked (no sigma, an end outside the
  // bounds, an integrated dI/dt record whose covariance is not a chi^2's).
  double below = std::numeric_limits<double>::quiet_NaN();
  double above = std::numeric_limits<double>::quiet_NaN();
  bool outside = false;  // an end of d lies beyond a bound
  // An end of d has more points after the run's stop than the optimum: its rise is the
  // refit's.
  bool misses = false;
  bool Misses() const;
};
// d of parameter j (n values), empty when sigma_j is not a positive finite number; a
// parameter whose uncertainty is not determined (a NaN variance) is held, 0 in d.
std::vector<double> CovarianceDirection(const std::vector<double>& covariance, size_t n, size_t j);

// The parameters whose linear uncertainty does not tell, each with its reason (kNone for
// the others); `all` gives every other one kAsked. covariance n x n; checks one for each
// parameter, or empty when none was made.
inline constexpr double kProfileCorrelation = 0.99;
std::vector<ProfileReason> ProfileReasons(const std::vector<double>& covariance,
                                          const std::vector<double>& values,
                                          const std::vector<double>& lower,
                                          const std::vector<double>& upper, bool all,
                                          const std::vector<LinearCheck>& checks);

}  // namespace micropinch
