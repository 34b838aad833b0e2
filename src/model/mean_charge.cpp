/*
 * Computes a component's mean ion charge piecewise; the range tests run from cold to hot, so each
 * relies on the earlier ones failing.
 */
#include "model/mean_charge.h"

#include <cmath>

#include "model/numeric.h"

namespace micropinch {

double MeanCharge(double T, double tNe, double tLi, double Z) {
  if (Z < 10.0) return MaxReal(0.2, Z - 1.0 / T);
  if (T < tNe) return std::sqrt(T / tNe) * (Z - 10.0);
  if (T < tLi) return (7.0 * T - (Z - 3.0) * tNe + (Z - 10.0) * tLi) / (tLi - tNe);
  if (T < 5.0 * tLi) return 0.5 * T / tLi + Z - 3.5;
  return Z - 5.0 * tLi / T;
}

}  // namespace micropinch
