#pragma once

#include <cmath>
#include <numbers>

#include "model/numeric.h"

namespace micropinch {

// The plotting library's numeric helpers. MinOf and MaxOf compute what the model's
// MinReal and MaxReal compute, in the library's own argument order.

// b when a > b, else a.
inline double MinOf(double a, double b) {
  return a > b ? b : a;
}
// b when a < b, else a.
inline double MaxOf(double a, double b) {
  return a < b ? b : a;
}
// ln x / ln 10: -inf for 0, NaN below 0.
inline double Log10(double x) {
  return std::log(x) / std::numbers::ln10;
}
// 10^x through the model's clamped exponential.
inline double Pow10(double x) {
  return SafeExp(x * std::numbers::ln10);
}

}  // namespace micropinch
