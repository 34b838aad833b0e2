#include "model/step_status.h"

#include <cmath>
#include <cstdio>

namespace micropinch {

namespace {

// The pattern's one %.6g takes the value; a value that is no finite number is named in
// words, so the message shows no "nan" or "inf" as if they were figures.
std::string Format(const char* pattern, double value) {
  std::string text = pattern;
  const size_t at = text.find("%.6g");
  if (std::isfinite(value)) {
    char number[40];
    std::snprintf(number, sizeof number, "%.6g", value);
    text.replace(at, 4, number);
  } else {
    // "(T = %.6g eV)" becomes "(T = not a number)": no unit after a word.
    const char* word = std::isnan(value) ? "not a number"
                       : value > 0       ? "infinite"
                                         : "minus infinite";
    text.replace(at, text.find(')', at) - at, word);
  }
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

}  // namespace micropinch
