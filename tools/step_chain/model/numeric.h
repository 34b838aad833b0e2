#pragma once

// For tools/step_chain.cpp only: the exponential, MaxReal, MinReal and the helpers of
// the model's numeric.h on traced values, with the latencies that the tool is given.

namespace micropinch {

inline double SafeExp(double x) {
  return TracedExp(x);
}
inline double ZeroOrQuotient(double n, double d) {
  if (n == 0.0 && d > 0.0) return n;
  return n / d;
}
inline bool SameDouble(double a, double b) {
  return std::bit_cast<std::uint64_t>(a.v) == std::bit_cast<std::uint64_t>(b.v);
}
inline double MaxReal(double a, double b) {
  return TracedSelect(a, b, a > b);
}
inline double MinReal(double a, double b) {
  return TracedSelect(a, b, a < b);
}

}  // namespace micropinch
