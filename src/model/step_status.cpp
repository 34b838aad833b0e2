#include "model/step_status.h"

#include <cstdio>

namespace {

std::string Format(const char* pattern, double value) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

}  // namespace

std::string StepStatus::Message() const {
  switch (failure) {
    case StepFailure::kNone:
      return {};
    case StepFailure::kTemperatureNotPositiveFinite:
      return Format("temperature is not a positive finite number (T = %.6g eV)", value);
    case StepFailure::kTemperatureNotConverged: {
      char text[160];
      std::snprintf(text, sizeof text,
                    "temperature iteration did not converge in %d passes (T = %.6g eV)",
                    kMaxTemperaturePasses, value);
      return text;
    }
    case StepFailure::kNoFreeElectrons:
      return Format(
          "no free electrons left: every component present keeps all its electrons "
          "(T = %.6g eV)",
          value);
    case StepFailure::kRadiusNotFinite:
      return Format("radius is not a finite number (R = %.6g cm)", value);
    case StepFailure::kCurrentNotFinite:
      return Format("current is not a finite number (CUR = %.6g A)", value);
    case StepFailure::kEnergyNotFinite:
      return Format("energy is not a finite number (W = %.6g J/cm)", value);
    case StepFailure::kTimeStepNotPositiveFinite:
      return Format("time step is not a positive finite number (dt = %.6g s)", value);
  }
  return "undefined state";
}
