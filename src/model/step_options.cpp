/*
 * Builds step options whose growth, compounded over divisor steps, again gives 1.2.
 */
#include <cmath>

#include "model/time_step.h"

namespace micropinch {

StepOptions StepOptions::Divided(int stepDivisor) {
  StepOptions o;
  o.divisor = static_cast<double>(stepDivisor);
  o.growth = std::pow(1.2, 1.0 / o.divisor);
  return o;
}

}  // namespace micropinch
