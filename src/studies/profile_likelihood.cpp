#include "studies/profile_likelihood.h"

#include <algorithm>
#include <cmath>

namespace micropinch {

ProfileEnd ProfileSide(const HeldRefit& refit, const ProfileRequest& q, int side,
                       const std::function<bool()>& interrupted) {
  ProfileEnd end;
  const size_t j = q.held;
  const double optimum = q.best[j];
  const double width = q.upper - q.lower;
  double first = q.firstStep;
  if (!(first > 0) || !std::isfinite(first)) first = 0.01 * width;
  first = std::min(first, 0.25 * width);
  auto stopped = [&] { return interrupted && interrupted(); };
  // delta chi^2 at value, from the values x, which it leaves refitted there.
  auto delta = [&](double value, std::vector<double>& x) {
    x[j] = value;
    ++end.refits;
    const double ssr = refit(j, value, x);
    return std::isfinite(ssr) ? (ssr - q.bestSumOfSquares) / q.chiSquareUnit
                              : std::numeric_limits<double>::infinity();
  };
  const double bound = side < 0 ? q.lower : q.upper;
  std::vector<double> x = q.best, xBefore = q.best;
  double inside = optimum, insideDelta = 0;  // the last value where chi^2 rose by less than 1
  double outside = optimum, outsideDelta = 0;
  bool crossed = false, open = false;
  double step = first;
  for (int k = 0; k < kProfileSteps; ++k) {
    if (stopped()) return ProfileEnd{};
    double value = inside + side * step;
    const bool atBound = side < 0 ? value <= bound : value >= bound;
    if (atBound) value = bound;
    xBefore = x;
    const double d = delta(value, x);
    if (d >= 1) {
      outside = value;
      outsideDelta = d;
      crossed = true;
      break;
    }
    inside = value;
    insideDelta = std::max(d, 0.0);
    if (atBound) {
      open = true;
      break;
    }
    step *= 1.6;
  }
  double found = inside;
  if (crossed) {
    // The secant of sqrt(delta) - 1 between inside and outside, from inside's values
    // moved toward outside's.
    std::vector<double> xInside = xBefore, xOutside = x;
    for (int k = 0; k < kProfileSecants; ++k) {
      const double a = std::sqrt(insideDelta), b = std::sqrt(std::min(outsideDelta, 1e6));
      double value = inside + (outside - inside) * ((1 - a) / (b - a));
      // Far outside (chi^2 risen by more than kProfileBisectAbove), the measure is not
      // near its quadratic there, and the secant would creep from inside: halved instead.
      if (!(std::min(inside, outside) < value && value < std::max(inside, outside)) ||
          outsideDelta > kProfileBisectAbove)
        value = 0.5 * (inside + outside);
      if (stopped()) return ProfileEnd{};
      std::vector<double> x2 = xInside;
      if (outsideDelta <= kProfileBisectAbove)
        for (size_t k = 0; k < x2.size(); ++k)
          x2[k] += (xOutside[k] - xInside[k]) * ((value - inside) / (outside - inside));
      const double d = delta(value, x2);
      if (std::abs(d - 1) < 0.01) {
        inside = outside = value;
        insideDelta = outsideDelta = d;
        break;
      }
      if (d < 1) {
        inside = value;
        insideDelta = std::max(d, 0.0);
        xInside = x2;
      } else {
        outside = value;
        outsideDelta = d;
        xOutside = x2;
      }
    }
    // Between the two, weighted as the secant would place the crossing.
    const double a = std::sqrt(insideDelta), b = std::sqrt(std::min(outsideDelta, 1e6));
    found = b > a ? inside + (outside - inside) * ((1 - a) / (b - a)) : inside;
  } else if (!open) {
    found = inside;  // neither crossed nor at the bound within the steps: as far as they went
    open = true;
  }
  end.value = found;
  end.open = open;
  end.computed = true;
  return end;
}

ProfileInterval ProfileParameter(const HeldRefit& refit, const ProfileRequest& request,
                                 const std::function<bool()>& interrupted) {
  const ProfileEnd lower = ProfileSide(refit, request, -1, interrupted);
  if (!lower.computed) return ProfileInterval{};
  const ProfileEnd upper = ProfileSide(refit, request, 1, interrupted);
  return JoinProfileEnds(lower, upper);
}

ProfileInterval JoinProfileEnds(const ProfileEnd& lower, const ProfileEnd& upper) {
  ProfileInterval interval;
  if (!lower.computed || !upper.computed) return interval;
  interval.computed = true;
  interval.lower = lower.value;
  interval.lowerOpen = lower.open;
  interval.upper = upper.value;
  interval.upperOpen = upper.open;
  interval.refits = lower.refits + upper.refits;
  return interval;
}

}  // namespace micropinch
