/*
 * Gives the current of a capacitor bank discharging through its own inductance and resistance,
 * from the damped circuit's formula instead of a stepped model. Set checks the circuit and stores
 * it in SI units; At and Sample answer from the stored values and give NaN until a Set has
 * succeeded.
 */
#include "studies/short_circuit.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "model/classic_format.h"
#include "model/damped_circuit.h"

namespace micropinch {

bool ShortCircuitCurrent::Set(const PinchParameters& p, std::string* refusal) {
  ran_ = false;
  const char* why = nullptr;
  if (!(std::isfinite(p.L) && p.L > 0)) {
    why = "L must be above 0 nH";
  } else if (!(std::isfinite(p.C) && p.C > 0)) {
    why = "C must be above 0 uF";
  } else if (!std::isfinite(p.U)) {
    why = "U must be a finite number";
  } else if (!(std::isfinite(p.R0) && p.R0 >= 0)) {
    why = "R0 must be a finite number, 0 mOhm or more";
  }
  if (why) {
    if (refusal) {
      char text[160];
      FormatClassic(text, sizeof text, "L = %g nH, C = %g uF, U = %g kV, R0 = %g mOhm: %s", p.L,
                    p.C, p.U, p.R0, why);
      *refusal = text;
    }
    return false;
  }
  // For example 13.5 kV is held as 13500 V.
  voltage_ = 1000.0 * p.U;
  inductance_ = 1e-9 * p.L;
  capacitance_ = 1e-6 * p.C;
  resistance_ = 1e-3 * p.R0;
  ran_ = true;
  return true;
}

double ShortCircuitCurrent::At(double t) const {
  if (!ran_) return std::numeric_limits<double>::quiet_NaN();
  // The negated test also catches a NaN time, which is passed on as NaN.
  if (!(t > 0)) return std::isnan(t) ? t : 0.0;  // the bank not yet switched
  return DampedCircuitAt(voltage_, inductance_, capacitance_, resistance_, t).current;
}

void ShortCircuitCurrent::Sample(std::span<const double> times, double shiftSeconds,
                                 std::span<double> out) const {
  for (size_t i = 0; i < times.size(); ++i) out[i] = At(times[i] - shiftSeconds);
}

}  // namespace micropinch
