/*
 * Turns a fit's values, covariance and profiles into a plan once, from which parameter sets are
 * then drawn. The plan gives each parameter its marginal and two half-widths, and factors the
 * correlations of those with a sigma. A draw takes its random numbers from the seed and its index
 * and keeps no state for the next. The plan's vectors follow the parameters' order, but the factor
 * is indexed by position in the correlated list.
 */
#include "inference/parameter_draws.h"

#include <algorithm>
#include <cmath>

#include "inference/counter_random.h"

namespace micropinch {

namespace {

constexpr uint64_t kUniformStream = 1000;

}  // namespace

const char* MarginalName(Marginal m) {
  switch (m) {
    case Marginal::kNormal:
      return "normal";
    case Marginal::kProfile:
      return "profile";
    case Marginal::kUniform:
      return "uniform";
    case Marginal::kHeld:
      break;
  }
  return "held";
}

// Works column by column and reads only the lower triangle of a. For {4, 2, 2, 1} the first column
// is 2, 1; the second pivot is 1 - 1 = 0, so its column stays zero and the result is 1.
size_t CholeskyFactor(const std::vector<double>& a, size_t n, std::vector<double>* l) {
  l->assign(n * n, 0.0);
  std::vector<double>& c = *l;
  size_t vanished = 0;
  for (size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (size_t k = 0; k < j; ++k) d -= c[j * n + k] * c[j * n + k];
    // Written as a negation so that a NaN pivot also counts as vanished and does not reach the
    // root.
    if (!(d > 1e-12 * a[j * n + j])) {
      ++vanished;  // the column stays 0
      continue;
    }
    const double root = std::sqrt(d);
    c[j * n + j] = root;
    for (size_t i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (size_t k = 0; k < j; ++k) s -= c[i * n + k] * c[j * n + k];
      c[i * n + j] = s / root;
    }
  }
  return vanished;
}

// The covariance must be n x n as soon as one parameter has a sigma, since the correlations are
// read from it.
DrawPlan MakeDrawPlan(const FitResult& fit) {
  DrawPlan plan;
  const size_t n = fit.parameters.size();
  for (const FittedParameter& p : fit.parameters) {
    plan.names.push_back(p.free.name);
    plan.best.push_back(p.value);
    plan.lower.push_back(p.free.lower);
    plan.upper.push_back(p.free.upper);
  }
  // The profile's halves where the fit found the linear sigma unreliable, not where a
  // profile was only asked for (--profile): there the covariance tells.
  // A result that carries no reasons has them from its covariance alone.
  const std::vector<ProfileReason> reasons =
      fit.profileReasons.size() == n ? fit.profileReasons
      : fit.covariance.size() == n * n
          ? ProfileReasons(fit.covariance, plan.best, plan.lower, plan.upper, false, {})
          : std::vector<ProfileReason>(n, ProfileReason::kNone);
  std::vector<bool> wanted(n, false);
  for (size_t j = 0; j < n; ++j)
    wanted[j] = reasons[j] != ProfileReason::kNone && reasons[j] != ProfileReason::kAsked;
  for (size_t j = 0; j < n; ++j) {
    const FittedParameter& p = fit.parameters[j];
    const bool sigma = std::isfinite(p.uncertainty) && p.uncertainty > 0;
    const ProfileInterval* profile =
        j < fit.profiles.size() && fit.profiles[j].computed ? &fit.profiles[j] : nullptr;
    Marginal m = Marginal::kHeld;
    double below = 0, above = 0;
    // A profile that is not wanted is passed over: without a sigma the parameter is then held,
    // even if its profile was computed.
    if (profile && wanted[j]) {
      if (!sigma && profile->lowerOpen && profile->upperOpen) {
        m = Marginal::kUniform;
      } else {
        m = Marginal::kProfile;
        below = p.value - profile->lower;
        above = profile->upper - p.value;
      }
    } else if (sigma) {
      m = Marginal::kNormal;
      below = above = p.uncertainty;
    }
    plan.marginal.push_back(m);
    plan.below.push_back(below);
    plan.above.push_back(above);
    if (sigma && (m == Marginal::kNormal || m == Marginal::kProfile)) plan.correlated.push_back(j);
  }
  const size_t k = plan.correlated.size();
  std::vector<double> correlation(k * k, 0.0);
  for (size_t a = 0; a < k; ++a) {
    for (size_t b = 0; b < k; ++b) {
      const size_t ja = plan.correlated[a], jb = plan.correlated[b];
      // A covariance of 0.12 with sigmas 2 and 0.1 gives 0.6. Rounding could push the ratio past
      // 1, hence the limits; a ratio that is not finite counts as no correlation.
      const double r = fit.covariance[ja * n + jb] /
                       (fit.parameters[ja].uncertainty * fit.parameters[jb].uncertainty);
      correlation[a * k + b] =
          a == b ? 1.0 : (std::isfinite(r) ? std::max(-1.0, std::min(1.0, r)) : 0.0);
    }
  }
  CholeskyFactor(correlation, k, &plan.cholesky);
  return plan;
}

// x is filled whole even when a value lies outside, and nothing is clipped to the bounds. The plan
// may hold at most kMaxFreeParameters parameters.
bool DrawParameters(const DrawPlan& plan, uint64_t seed, uint64_t index, double* x) {
  const size_t n = plan.best.size();
  const size_t k = plan.correlated.size();
  // z of the correlated parameters: C u, with u each parameter's own normal number.
  double z[kMaxFreeParameters] = {};
  double u[kMaxFreeParameters] = {};
  for (size_t a = 0; a < k; ++a) u[a] = CounterNormal(seed, index, plan.correlated[a]);
  for (size_t a = 0; a < k; ++a) {
    double s = 0;
    // With a correlation of 0.6 the factor's rows are 1, 0 and 0.6, 0.8, so the second z is 0.6 u0
    // + 0.8 u1.
    for (size_t b = 0; b <= a; ++b) s += plan.cholesky[a * k + b] * u[b];
    z[plan.correlated[a]] = s;
  }
  bool inside = true;
  for (size_t j = 0; j < n; ++j) {
    double v = plan.best[j];
    switch (plan.marginal[j]) {
      case Marginal::kNormal:
      case Marginal::kProfile: {
        bool correlated = false;
        for (size_t a = 0; a < k; ++a) correlated = correlated || plan.correlated[a] == j;
        const double zj = correlated ? z[j] : CounterNormal(seed, index, j);
        v = plan.best[j] + zj * (zj >= 0 ? plan.above[j] : plan.below[j]);
        break;
      }
      case Marginal::kUniform:
        v = plan.lower[j] +
            (plan.upper[j] - plan.lower[j]) * CounterUniform(seed, index, kUniformStream + j);
        break;
      case Marginal::kHeld:
        break;
    }
    x[j] = v;
    if (!(v >= plan.lower[j] && v <= plan.upper[j])) inside = false;
  }
  return inside;
}

}  // namespace micropinch
