#pragma once

// For tools/step_chain.cpp only: the exponential, MaxReal and MinReal of the model on
// traced values, with the latencies that the tool is given.

namespace micropinch {

inline double SafeExp(double x) {
  return TracedExp(x);
}
inline double MaxReal(double a, double b) {
  return TracedSelect(a, b, a > b);
}
inline double MinReal(double a, double b) {
  return TracedSelect(a, b, a < b);
}

}  // namespace micropinch
