#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace micropinch {

// Profile-likelihood intervals of fitted parameters: one parameter stepped away from its
// optimum with the others refitted at every step, until the sum of squares has risen by
// one unit of chi^2 (chiSquareUnit, A^2: the noise of one point squared, times the
// residuals' autocorrelation time) from its least value: the 68 % interval, as the
// linear uncertainty would be for a measure that is quadratic in the parameters, but
// also where two parameters correlate so closely, or the measure bends so much, that the
// linear one does not tell.

// Refits every free parameter but `held`, which stays at `value`, starting from x (all
// of them, in the fit's units; x[held] is value); leaves the refitted values in x and
// returns their sum of squares of the residuals (A^2), NaN when it has none. The fit
// says how: the profile needs nothing else of it.
using HeldRefit = std::function<double(size_t held, double value, std::vector<double>& x)>;

struct ProfileInterval {
  bool computed = false;
  // The parameter's values where chi^2 has risen by 1 below and above the optimum; on
  // its bound when it rises by less up to there (then lowerOpen / upperOpen).
  double lower = std::numeric_limits<double>::quiet_NaN();
  double upper = std::numeric_limits<double>::quiet_NaN();
  bool lowerOpen = false, upperOpen = false;
  int refits = 0;
};

struct ProfileRequest {
  size_t held = 0;
  std::vector<double> best;  // the optimum
  double bestSumOfSquares = 0;
  double chiSquareUnit = 1;     // A^2
  double firstStep = 0;         // the first step away from the optimum (the linear sigma)
  double lower = 0, upper = 0;  // the parameter's bounds
};

// The interval of one parameter: steps of growing length (1.6 times the last) to either
// side until chi^2 has risen by 1 or the bound is met, then the crossing found by the
// secant of sqrt(delta chi^2), which is linear in the distance where the measure is
// quadratic (halving the bracket instead while its outer end has risen by more than
// kProfileBisectAbove), in at most kProfileSecants refits. A refit of the bracket starts
// from the values of its inside end's refit, moved toward those of its outside end's in
// proportion (where the outside end rose by kProfileBisectAbove or less, so that its
// refit is one near the crossing's): where a parameter's profile runs along a wall of
// the model's stop, the values of one end's refit alone put the next run's stop on the
// wrong side of it. `interrupted`, polled before each refit,
// ends the work with computed false.
inline constexpr int kProfileSteps = 24;
inline constexpr int kProfileSecants = 8;
inline constexpr double kProfileBisectAbove = 16;
ProfileInterval ProfileParameter(const HeldRefit& refit, const ProfileRequest& request,
                                 const std::function<bool()>& interrupted = {});

// One side of it (side -1 below the optimum, 1 above), which does not depend on the
// other: the two may run side by side, each on refits of its own.
struct ProfileEnd {
  bool computed = false;
  double value = std::numeric_limits<double>::quiet_NaN();
  bool open = false;
  int refits = 0;
};
ProfileEnd ProfileSide(const HeldRefit& refit, const ProfileRequest& request, int side,
                       const std::function<bool()>& interrupted = {});
ProfileInterval JoinProfileEnds(const ProfileEnd& lower, const ProfileEnd& upper);

}  // namespace micropinch
