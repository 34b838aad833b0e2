#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "studies/current_fit.h"

namespace micropinch {

// Parameter sets drawn from a fit's uncertainty. Each free parameter gets a marginal:
//  - kNormal: the linear 1-sigma of the covariance, symmetric;
//  - kProfile: where the fit marks the linear sigma as one that does not tell
//    (FitResult::profileReasons other than "asked": a correlation beyond 0.99, a sigma not
//    determined or reaching beyond a bound, a linearisation's check that missed; from the
//    covariance alone for a result without reasons) and has its profile interval, the
//    interval's two halves:
//    a standard normal z is scaled by the upper half-width (upper end minus the fitted
//    value) when z >= 0 and by the lower half-width when z < 0, so that the 68 % of z
//    within +-1 falls within the profile interval and the draw is as skew as the
//    profile says; an end on a bound ("open") still scales by the distance to the bound,
//    and the draws beyond it are counted as outside the bounds;
//  - kUniform: a parameter the residuals do not depend on (no sigma) whose profile
//    reaches both bounds: the data bound it no further than its bounds, and it is drawn
//    uniformly between them, independently of the others;
//  - kHeld: no sigma and no profile: held at its fitted value (nothing says how far it
//    may go).
// The normal and profile parameters with a sigma keep the covariance's correlations:
// z = C u, u standard normal, C the Cholesky factor of their correlation matrix (a pivot
// that vanishes, a parameter wholly fixed by the ones before, gets a zero column). A
// profile parameter without a sigma takes its z uncorrelated, as nothing tells its
// correlations.
enum class Marginal { kNormal, kProfile, kUniform, kHeld };
const char* MarginalName(Marginal m);  // "normal", "profile", "uniform", "held"

struct DrawPlan {
  std::vector<std::string> names;
  std::vector<double> best, lower, upper;  // in the parameters' units
  std::vector<Marginal> marginal;
  // The scale of z below and above 0 (the sigma twice for kNormal; the profile's halves).
  std::vector<double> below, above;
  std::vector<size_t> correlated;  // the parameters that z = C u correlates, in order
  std::vector<double> cholesky;    // k x k, lower triangle, row by row (k = correlated.size())
};

// The plan of a fit's result (parameters, covariance, profiles).
DrawPlan MakeDrawPlan(const FitResult& fit);

// Draw `index` of the set of `seed` into x (as many as the plan's parameters). The
// normal numbers of draw i are CounterNormal(seed, i, j) for parameter j, the uniform
// ones CounterUniform(seed, i, 1000 + j): each parameter's own, so that a parameter
// added or taken away changes no other's numbers. True when every value lies within its
// bounds (both included).
bool DrawParameters(const DrawPlan& plan, uint64_t seed, uint64_t index, double* x);

// The Cholesky factor of the symmetric n x n matrix a (row by row) into the lower
// triangle of *l; a pivot at or below 1e-12 of its diagonal element gets a zero column
// (the matrix is then semidefinite there). Returns the number of such pivots.
size_t CholeskyFactor(const std::vector<double>& a, size_t n, std::vector<double>* l);

}  // namespace micropinch
