#pragma once

#include <cmath>

#include "model/numeric.h"
#include "model/pinch_state.h"

namespace micropinch {

// MeanCharge of a light component (Z < 10) from 1 / T as the caller formed it: the
// temperature iteration forms it once a pass for two light components.
inline double LightMeanCharge(double inverseT, double Z) {
  return MaxReal(0.2, Z - inverseT);
}

// Mean ion charge of a mixture component at temperature T (eV > 0), from its nuclear
// charge Z and the temperatures tNe and tLi (eV) at which it keeps 10 and 3 bound
// electrons. Light elements (Z < 10) lose all but a residual 1/T; heavier ones pass
// continuously through Ne-like (Z - 10 at tNe), Li-like (Z - 3 at tLi) and H-like
// (Z - 1 at 5 tLi) states towards full stripping. A component with Z = 10 below tNe has
// no free electrons. Inline: the temperature iteration calls it twice a pass. Where it
// forms T / tNe (Z >= 10 below tNe) it leaves the quotient with T and tNe in *ratio,
// else leaves *ratio as it was.
inline double MeanCharge(double T, double tNe, double tLi, double Z,
                         PinchState::NeLikeRatio* ratio) {
  if (Z < 10.0) return LightMeanCharge(1.0 / T, Z);
  if (T < tNe) {
    const double q = T / tNe;
    *ratio = {true, T, tNe, q};
    return std::sqrt(q) * (Z - 10.0);
  }
  if (T < tLi) return (7.0 * T - (Z - 3.0) * tNe + (Z - 10.0) * tLi) / (tLi - tNe);
  if (T < 5.0 * tLi) return 0.5 * T / tLi + Z - 3.5;
  return Z - 5.0 * tLi / T;
}

inline double MeanCharge(double T, double tNe, double tLi, double Z) {
  PinchState::NeLikeRatio ratio;
  return MeanCharge(T, tNe, tLi, Z, &ratio);
}

}  // namespace micropinch
