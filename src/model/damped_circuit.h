#pragma once

namespace micropinch {

// The bank alone: the capacitance c (F) charged to u (V), switched at t = 0 onto a fixed
// inductance l (H) and resistance r (ohm) in series, L dI/dt = Uc - R I, C dUc/dt = -I.
// With gamma = r / (2 l) and D = 1 / (l c) - gamma^2:
//
//   I(t)  = u / l * exp(-gamma t) * t S(D t^2)
//   Uc(t) = u * exp(-gamma t) * (K(D t^2) + gamma t S(D t^2))
//
// S(x) = sin(sqrt x) / sqrt x and K(x) = cos(sqrt x) for x > 0 (underdamped: the sine of
// omega = sqrt D), sinh(sqrt -x) / sqrt -x and cosh(sqrt -x) for x < 0 (overdamped),
// and 1 at x = 0 (critically damped: I = u t / l exp(-gamma t)). Near x = 0 their
// series, so that the three cases meet without a step. With r = 0 the undamped circuit.

// The current and the capacitor's voltage at one moment.
struct CircuitMoment {
  double current = 0;           // A
  double capacitorVoltage = 0;  // V
};

// The circuit at time t (s) after the switch, 0 <= t. REQUIRES: l > 0, c > 0, r >= 0.
CircuitMoment DampedCircuitAt(double u, double l, double c, double r, double t);

}  // namespace micropinch
