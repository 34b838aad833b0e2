#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace micropinch {

// The pinch in a measured current: the dip of the current when the column is
// compressed fastest. The finder looks at the running mean of the points (over 1 % of
// them to either side, as the fit's measured peak) and takes, after the mean's peak, the
// first least current from which the mean rises again by the threshold and which lies
// the threshold below the peak. The threshold is the larger of kDipPeakShare of the
// peak and kDipNoiseWidths widths of the running mean's noise: the noise of one point
// (1.4826 times the median of |point - mean of the 5 points around it|, divided by
// sqrt(4/5) for the point's own share of that mean: the Gaussian width, robust against
// the curve's own bends) over the square root of the running mean's points. The dip's
// time and current are those of the least mean over a quarter of the running mean's
// points to either side, within its window around the running mean's least value (the
// wide mean blunts a sharp dip and moves it towards its slower side). Wiggles of
// the noise and a decay after the pinch that never rises again make no dip, and the
// current's later decay, however deep, does not hide the first dip.

// The least depth of a dip, as a share of the peak: a dip of 2 % of the peak.
inline constexpr double kDipPeakShare = 0.02;
// The least depth of a dip in widths of the running mean's noise.
inline constexpr double kDipNoiseWidths = 5;

struct PinchDip {
  bool found = false;
  double peakCurrent = 0;  // A, the running mean's peak
  double peakTime = 0;     // us
  double time = 0;         // us, the dip's
  // A, the mean of the points of the narrow mean's window at the dip, summed in order.
  double current = 0;
  double depth = 0;      // A, the fall from the running mean's peak to the dip's current
  double rise = 0;       // A, its rise after the dip, up to where it falls below the dip again
  double noise = 0;      // A, the noise of one point
  double threshold = 0;  // A, the least depth and rise of a dip
  size_t index = 0;      // the dip's point
  // Where the fall into the dip begins: the running mean's steepest fall between the peak
  // and the dip, followed back to where it falls at less than a quarter of that rate (for
  // a sharp dip, about the running mean's half width before the current falls).
  double fallTime = 0;  // us
  size_t fallIndex = 0;
};

// The dip of the points (times in us, increasing). `interrupted`, when given, is polled
// every few thousand points; true ends the search with *wasInterrupted set.
PinchDip FindPinchDip(const std::vector<double>& timesUs, const std::vector<double>& currents,
                      const std::function<bool()>& interrupted = {},
                      bool* wasInterrupted = nullptr);

// A, the noise of one point of a curve, as FindPinchDip estimates it; 0 for fewer than
// 5 points.
double PointNoise(const std::vector<double>& currents);

}  // namespace micropinch
