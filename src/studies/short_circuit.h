#pragma once

#include <span>
#include <string>

#include "model/pinch_parameters.h"

namespace micropinch {

// The current of a short-circuit shot: the electrodes shorted, no plasma, the bank alone
// discharging into its own inductance and resistance. The standard way to measure a
// bank's L and R0 before its plasma shots, which then hold them fixed.
//
// The circuit is the setup's: C (uF) charged to U (kV), L (nH) the whole circuit's
// inductance with the short in place, R0 (mOhm) its resistance; every other parameter
// (the gas, the geometry, t0) is ignored. The current at model time t (s) is 0 before the
// switch at t = 0 and the damped circuit's (model/damped_circuit.h) from then on:
// U/(omega L) exp(-R0 t / 2L) sin(omega t), omega = sqrt(1/(LC) - R0^2/(4L^2)), with
// the overdamped and the critically damped circuits where R0^2 >= 4L/C. It has no stop:
// it covers every time.
class ShortCircuitCurrent {
 public:
  // Takes the setup's circuit. False when it has none: L or C not above 0, U not finite,
  // R0 negative or not finite; then *refusal, when given, says why, and the current is
  // NaN at every time.
  bool Set(const PinchParameters& params, std::string* refusal = nullptr);

  // The current at model time t (s).
  double At(double t) const;
  // The current at the trace times less shiftSeconds, into out (as many as times).
  void Sample(std::span<const double> times, double shiftSeconds, std::span<double> out) const;

  bool ran() const { return ran_; }

 private:
  bool ran_ = false;
  double voltage_ = 0, inductance_ = 0, capacitance_ = 0, resistance_ = 0;  // V, H, F, ohm
};

}  // namespace micropinch
