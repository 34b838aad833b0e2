#pragma once

#include <cstdint>
#include <string>

namespace micropinch {

// What made a step leave the model undefined.
enum class StepFailure : uint8_t {
  kNone,
  kTemperatureNotPositiveFinite,  // value: T (eV)
  kTemperatureNotConverged,       // value: T (eV) after the last pass
  kNoFreeElectrons,               // value: T (eV)
  kRadiusNotFinite,               // value: r (cm)
  kCurrentNotFinite,              // value: I (A)
  kEnergyNotFinite,               // value: W (J/cm)
  kTimeStepNotPositiveFinite,     // value: dt (s)
};

// The outcome of one integration step: fine, or the quantity that failed with its value.
// Plain data, so the normal path costs no allocation; the text is made only on request.
struct StepStatus {
  StepFailure failure = StepFailure::kNone;
  double value = 0;  // the failing quantity, in the unit its failure names

  static StepStatus Fine() { return {}; }
  static StepStatus Failed(StepFailure failure, double value) { return {failure, value}; }

  bool ok() const { return failure == StepFailure::kNone; }

  // A short sentence for the physicist, e.g.
  // "temperature is not a positive finite number (T = -3.2 eV)"; empty when ok().
  std::string Message() const;
};

// Most passes the temperature iteration may take before the step counts as undefined;
// a converging iteration needs a handful.
inline constexpr int kMaxTemperaturePasses = 1000;

}  // namespace micropinch
