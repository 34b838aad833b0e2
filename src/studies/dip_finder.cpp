#include "studies/dip_finder.h"

#include <algorithm>
#include <cmath>

#include "studies/current_fit.h"

namespace micropinch {

double PointNoise(const std::vector<double>& currents) {
  const size_t n = currents.size();
  if (n < 5) return 0;
  std::vector<double> deviations;
  deviations.reserve(n - 4);
  for (size_t i = 2; i + 2 < n; ++i) {
    const double mean =
        (currents[i - 2] + currents[i - 1] + currents[i] + currents[i + 1] + currents[i + 2]) / 5.0;
    deviations.push_back(std::abs(currents[i] - mean));
  }
  const auto middle = deviations.begin() + static_cast<std::ptrdiff_t>(deviations.size() / 2);
  std::nth_element(deviations.begin(), middle, deviations.end());
  return 1.4826 * *middle / std::sqrt(0.8);
}

PinchDip FindPinchDip(const std::vector<double>& timesUs, const std::vector<double>& currents,
                      const std::function<bool()>& interrupted, bool* wasInterrupted) {
  PinchDip dip;
  if (wasInterrupted) *wasInterrupted = false;
  const size_t n = currents.size();
  if (n == 0) return dip;
  const size_t halfWidth = n / 100;
  const std::vector<double> smooth = RunningMean(currents, halfWidth, interrupted);
  if (smooth.size() != n) {
    if (wasInterrupted) *wasInterrupted = true;
    return dip;
  }
  size_t peak = 0;
  for (size_t i = 1; i < n; ++i)
    if (smooth[i] > smooth[peak]) peak = i;
  dip.peakCurrent = smooth[peak];
  dip.peakTime = timesUs[peak];
  dip.noise = PointNoise(currents);
  const double meanNoise = dip.noise / std::sqrt(static_cast<double>(2 * halfWidth + 1));
  dip.threshold = std::max(kDipPeakShare * std::abs(dip.peakCurrent), kDipNoiseWidths * meanNoise);
  // The least mean since the peak; a dip once the mean rises the threshold above it.
  size_t least = peak;
  size_t found = n;
  for (size_t i = peak + 1; i < n; ++i) {
    if (smooth[i] < smooth[least]) {
      least = i;
    } else if (smooth[i] - smooth[least] >= dip.threshold &&
               smooth[peak] - smooth[least] >= dip.threshold) {
      found = least;
      break;
    }
  }
  if (found == n) return dip;
  double highest = smooth[found];
  for (size_t i = found + 1; i < n && smooth[i] >= smooth[found]; ++i)
    highest = std::max(highest, smooth[i]);
  // The running mean blunts a sharp dip and moves its least value towards the slower
  // side: the dip is placed at the least mean over a quarter of the width, within the
  // width around the mean's least value.
  const size_t fine = halfWidth / 4;
  auto windowMean = [&](size_t i, size_t half) {
    const size_t from = i >= half ? i - half : 0;
    const size_t to = std::min(n - 1, i + half);
    double sum = 0;
    for (size_t k = from; k <= to; ++k) sum += currents[k];
    return sum / static_cast<double>(to - from + 1);
  };
  size_t at = found;
  double atMean = windowMean(found, fine);
  for (size_t i = found >= halfWidth ? found - halfWidth : 0;
       i <= std::min(n - 1, found + halfWidth); ++i) {
    const double mean = windowMean(i, fine);
    if (mean < atMean) at = i, atMean = mean;
  }
  // The fall into the dip: back from the running mean's steepest fall between the peak
  // and the dip to where it falls at less than a quarter of that rate.
  size_t steepest = peak + 1;
  for (size_t i = peak + 1; i <= found; ++i)
    if (smooth[i - 1] - smooth[i] > smooth[steepest - 1] - smooth[steepest]) steepest = i;
  const double rate = smooth[steepest - 1] - smooth[steepest];
  size_t fall = steepest;
  while (fall > peak + 1 && smooth[fall - 2] - smooth[fall - 1] > rate / 4) --fall;
  dip.fallIndex = fall - 1;
  dip.fallTime = timesUs[fall - 1];
  dip.found = true;
  dip.index = at;
  dip.time = timesUs[at];
  dip.current = atMean;
  dip.depth = smooth[peak] - atMean;
  dip.rise = highest - smooth[found];
  return dip;
}

}  // namespace micropinch
