#include "model/damped_circuit.h"

#include <cmath>

namespace micropinch {

namespace {

// Below this |D t^2| the series of S and K to x^3: their next terms, x^4 / 9! and
// x^4 / 8!, stay below 3e-17.
constexpr double kSeriesBelow = 1e-3;

}  // namespace

CircuitMoment DampedCircuitAt(double u, double l, double c, double r, double t) {
  const double gamma = r / (2.0 * l);  // 1/s
  const double d = 1.0 / (l * c) - gamma * gamma;
  const double x = d * t * t;
  // e^(-gamma t) t S(x) and e^(-gamma t) K(x), in s and 1.
  double tS, K;
  if (std::fabs(x) < kSeriesBelow) {
    const double decay = std::exp(-gamma * t);
    tS = decay * t * (1.0 - x / 6.0 + x * x / 120.0 - x * x * x / 5040.0);
    K = decay * (1.0 - x / 2.0 + x * x / 24.0 - x * x * x / 720.0);
  } else if (x > 0) {
    const double omega = std::sqrt(d);
    const double decay = std::exp(-gamma * t);
    tS = decay * std::sin(omega * t) / omega;
    K = decay * std::cos(omega * t);
  } else {
    // e^(-gamma t) sinh(alpha t) = -e^((alpha - gamma) t) expm1(-2 alpha t) / 2, which
    // neither overflows nor loses the small difference; alpha < gamma.
    const double alpha = std::sqrt(-d);
    const double slow = std::exp((alpha - gamma) * t);
    const double fall = std::expm1(-2.0 * alpha * t);
    tS = -0.5 * slow * fall / alpha;
    K = slow * (1.0 + 0.5 * fall);
  }
  return {u / l * tS, u * (K + gamma * tS)};
}

}  // namespace micropinch
