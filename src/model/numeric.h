#pragma once

#include <cmath>
#include <limits>

namespace micropinch {

// The exponential with its argument clamped to +-1400, formed in long double and
// returned as a double: SafeExp(-1400) and below give 0, SafeExp(1400) and above give
// the long double e^1400, which is beyond the double range (infinity as a double).
inline double SafeExp(double x) {
  // e^0 is exactly 1, without the long double exponential, a slow x87 routine: the gas
  // density at a shell edge on the axis asks for it in every step of the column stage.
  if (x == 0.0) return 1.0;
  long double arg = x;
  if (x >= 1400.0) arg = 1400.0L;
  if (x <= -1400.0) arg = -1400.0L;
  long double value = std::exp(arg);
  if (value > std::numeric_limits<double>::max()) return std::numeric_limits<double>::infinity();
  return static_cast<double>(value);
}

// a if a > b, otherwise b (so MaxReal(NaN, b) is b).
inline double MaxReal(double a, double b) {
  return a > b ? a : b;
}
// a if a < b, otherwise b.
inline double MinReal(double a, double b) {
  return a < b ? a : b;
}

}  // namespace micropinch
