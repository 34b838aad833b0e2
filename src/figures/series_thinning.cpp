/*
 * Picks a few indices from each run of a long series and copies their points, so that a figure
 * keeps spikes and gaps with far fewer points.
 */
#include "figures/series_thinning.h"

#include <algorithm>
#include <cmath>

namespace micropinch {

void ThinSeries(const std::vector<double>& x, const std::vector<double>& y, size_t bins,
                std::vector<double>* thinX, std::vector<double>* thinY) {
  thinX->clear();
  thinY->clear();
  const size_t n = std::min(x.size(), y.size());
  bins = std::max<size_t>(bins, 1);
  if (n <= 4 * bins) {
    thinX->assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    thinY->assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    return;
  }
  std::vector<size_t> keep;
  for (size_t b = 0; b < bins; ++b) {
    // Integer division spreads the remainder: 9 points in 2 bins give the runs 0 to 3 and 4 to 8.
    const size_t from = n * b / bins, to = n * (b + 1) / bins;
    if (from >= to) continue;
    size_t least = from, largest = from;
    keep.clear();
    keep.push_back(from);
    bool gap = false;
    for (size_t i = from; i < to; ++i) {
      if (!std::isfinite(y[i])) {
        if (!gap) keep.push_back(i);
        gap = true;
        continue;
      }
      gap = false;
      // The run may begin with a NaN, which compares false with everything, so the first finite y
      // has to replace it.
      if (!std::isfinite(y[least]) || y[i] < y[least]) least = i;
      if (!std::isfinite(y[largest]) || y[i] > y[largest]) largest = i;
    }
    keep.push_back(least);
    keep.push_back(largest);
    keep.push_back(to - 1);
    std::sort(keep.begin(), keep.end());
    // One point can be first, least and last at once.
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
    for (size_t i : keep) {
      thinX->push_back(x[i]);
      thinY->push_back(y[i]);
    }
  }
}

}  // namespace micropinch
