#pragma once

#include <cmath>

#include "model/numeric.h"

namespace micropinch {

// Mean ion charge of a mixture component at temperature T (eV > 0), from its nuclear
// charge Z and the temperatures tNe and tLi (eV) at which it keeps 10 and 3 bound
// electrons. Light elements (Z < 10) lose all but a residual 1/T; heavier ones pass
// continuously through Ne-like (Z - 10 at tNe), Li-like (Z - 3 at tLi) and H-like
// (Z - 1 at 5 tLi) states towards full stripping. A component with Z = 10 below tNe has
// no free electrons. Inline: the temperature iteration calls it twice a pass.
inline double MeanCharge(double T, double tNe, double tLi, double Z) {
  if (Z < 10.0) return MaxReal(0.2, Z - 1.0 / T);
  if (T < tNe) return std::sqrt(T / tNe) * (Z - 10.0);
  if (T < tLi) return (7.0 * T - (Z - 3.0) * tNe + (Z - 10.0) * tLi) / (tLi - tNe);
  if (T < 5.0 * tLi) return 0.5 * T / tLi + Z - 3.5;
  return Z - 5.0 * tLi / T;
}

}  // namespace micropinch
