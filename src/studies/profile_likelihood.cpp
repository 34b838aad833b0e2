#include "studies/profile_likelihood.h"

#include <algorithm>
#include <cmath>

namespace micropinch {

ProfileInterval ProfileParameter(const HeldRefit& refit, const ProfileRequest& q,
                                 const std::function<bool()>& interrupted) {
  ProfileInterval interval;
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
    ++interval.refits;
    const double ssr = refit(j, value, x);
    return std::isfinite(ssr) ? (ssr - q.bestSumOfSquares) / q.chiSquareUnit
                              : std::numeric_limits<double>::infinity();
  };
  for (const int side : {-1, 1}) {
    const double bound = side < 0 ? q.lower : q.upper;
    std::vector<double> x = q.best, xBefore = q.best;
    double inside = optimum, insideDelta = 0;  // the last value where chi^2 rose by less than 1
    double outside = optimum, outsideDelta = 0;
    bool crossed = false, open = false;
    double step = first;
    for (int k = 0; k < kProfileSteps; ++k) {
      if (stopped()) return ProfileInterval{};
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
      // The secant of sqrt(delta) - 1 between inside and outside, from inside's values.
      std::vector<double> xInside = xBefore;
      for (int k = 0; k < kProfileSecants; ++k) {
        const double a = std::sqrt(insideDelta), b = std::sqrt(std::min(outsideDelta, 1e6));
        double value = inside + (outside - inside) * ((1 - a) / (b - a));
        if (!(std::min(inside, outside) < value && value < std::max(inside, outside)))
          value = 0.5 * (inside + outside);
        if (stopped()) return ProfileInterval{};
        std::vector<double> x2 = xInside;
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
        }
      }
      // Between the two, weighted as the secant would place the crossing.
      const double a = std::sqrt(insideDelta), b = std::sqrt(std::min(outsideDelta, 1e6));
      found = b > a ? inside + (outside - inside) * ((1 - a) / (b - a)) : inside;
    } else if (!open) {
      found = inside;  // neither crossed nor at the bound within the steps: as far as they went
      open = true;
    }
    if (side < 0) {
      interval.lower = found;
      interval.lowerOpen = open;
    } else {
      interval.upper = found;
      interval.upperOpen = open;
    }
  }
  interval.computed = true;
  return interval;
}

}  // namespace micropinch
