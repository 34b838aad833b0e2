#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace micropinch {

// Whether a fit's residuals (measured minus model current at the window's points, in
// their order) look like noise, and how many independent points they are worth.
//
// The runs test (Wald and Wolfowitz) counts the runs of one sign among the residuals
// (a residual of 0 has none and is left out): n+ positive and n- negative ones of
// independent noise make mu = 2 n+ n- / n + 1 runs on the average, with a variance of
// (mu - 1)(mu - 2) / (n - 1). A curve that the model misses (a baseline offset, a bend it
// cannot follow) makes long runs and few of them: z = (runs - mu) / sqrt(variance) below
// kRunsZLimit (a chance of 0.13 % for noise) says that the residuals are not noise. So
// does a lag-1 autocorrelation rho_1 (below) above kLag1Limit times its noise level
// 1 / sqrt(n) (the same chance): it weighs the residuals' sizes, not only their signs,
// and so tells a short stretch of large residuals of one sign (a baseline before the
// switch that the model's current of 0 cannot follow), which changes few runs.
//
// The autocorrelation of the residuals at lag k is rho_k = sum r_i r_(i+k) / sum r_i^2
// (about 0, not about their mean, so that an offset counts as correlation). Their
// integrated autocorrelation time is tau = 1 + 2 (rho_1 + rho_2 + ...), summed while
// rho_k lies above 2 / sqrt(n), the noise of an estimated autocorrelation, and at most
// up to the lag kAutocorrelationWork / n (1 at least): the residuals are worth
// n_eff = n / tau independent points (tau at least 1). Noise smoothed over w points
// (an oversampled or filtered record) has tau = w.

inline constexpr double kRunsZLimit = -3;
inline constexpr double kLag1Limit = 3;
inline constexpr size_t kAutocorrelationWork = 20000000;

struct ResidualTests {
  size_t points = 0;  // residuals
  size_t positive = 0, negative = 0;
  size_t runs = 0;
  double expectedRuns = std::numeric_limits<double>::quiet_NaN();
  double runsZ = std::numeric_limits<double>::quiet_NaN();  // NaN for fewer than 2 of a sign
  double lag1 = std::numeric_limits<double>::quiet_NaN();   // rho_1; NaN for all 0
  double lag1Z = std::numeric_limits<double>::quiet_NaN();  // rho_1 sqrt(n)
  double autocorrelationTime = 1;                           // tau
  double effectivePoints = 0;                               // n / tau
  // Where the residuals stay of one sign longest: the longest run of one sign of their
  // running mean over tau points (RunningMean, half of tau to either side), which the
  // noise does not break up: its sign (+1, -1; 0 for none) and its first and last point.
  int longestSign = 0;
  size_t longestFrom = 0, longestTo = 0;
  bool structured = false;  // runsZ < kRunsZLimit or lag1Z > kLag1Limit
};

ResidualTests TestResiduals(const std::vector<double>& residuals);

// For structured residuals, the line that says so and where, with the time of each
// residual (us): "the residuals are not noise: 12 runs of one sign where 251 are
// expected (z = -21.4), lag-1 autocorrelation 0.31 (6.9 times its noise level); they
// stay positive from 0 to 0.12 us (68 points): a baseline
// offset? try --free offset"; empty otherwise. The hint names an offset (or a part of the
// curve that the model misses) when the autocorrelation reaches over 1 % of the points
// or more (tau >= n / 100), and correlated noise (an oversampled record) otherwise.
std::string ResidualWarning(const ResidualTests& tests, const std::vector<double>& timesUs);

}  // namespace micropinch
