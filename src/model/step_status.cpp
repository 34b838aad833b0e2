/*
 * Turns the failure kind and value of a step into the sentence that the run's closing report
 * prints. Message words a few kinds in its switch and looks the others up in the kNotFinite table;
 * Format then puts the value into the chosen pattern, except for the convergence text, which has
 * two arguments. No state is kept between calls.
 */
#include "model/step_status.h"

#include <cmath>

#include "model/classic_format.h"

namespace micropinch {

namespace {

// The pattern's one %.6g takes the value; a value that is no finite number is named in
// words, so the message shows no "nan" or "inf" as if they were figures.
std::string Format(const char* pattern, double value) {
  std::string text = pattern;
  // Each pattern must hold %.6g: without it find returns npos, and replace throws
  // std::out_of_range.
  const size_t at = text.find("%.6g");
  if (std::isfinite(value)) {
    char number[40];
    FormatClassic(number, sizeof number, "%.6g", value);
    // The 4 is the length of "%.6g"; the unit stays, so -3.2 ends as "(T = -3.2 eV)".
    text.replace(at, 4, number);
  } else {
    // "(T = %.6g eV)" becomes "(T = not a number)": no unit after a word.
    const char* word = std::isnan(value) ? "not a number"
                       : value > 0       ? "infinite"
                                         : "minus infinite";
    // The search for the bracket starts at the number, so an earlier one is passed over: an
    // infinite value turns "(Qrad(T1) = %.6g J)" into "(Qrad(T1) = infinite)".
    text.replace(at, text.find(')', at) - at, word);
  }
  return text;
}

// The messages of the quantities that failed by not being finite, by failure kind.
struct NotFinitePattern {
  StepFailure failure;
  const char* pattern;
};

// The lookup goes by kind, so the order of rows is free, but a new kind needs a row here or a case
// in Message; with neither it reads "undefined state".
constexpr NotFinitePattern kNotFinite[] = {
    {StepFailure::kRadiusNotFinite, "radius is not a finite number (R = %.6g cm)"},
    {StepFailure::kCurrentNotFinite, "current is not a finite number (CUR = %.6g A)"},
    {StepFailure::kEnergyNotFinite, "energy is not a finite number (W = %.6g J/cm)"},
    {StepFailure::kTimeNotFinite, "time is not a finite number (t = %.6g mks)"},
    {StepFailure::kElectronDensityNotFinite,
     "electron density is not a finite number (Ne = %.6g cm-3)"},
    {StepFailure::kIonLineDensityNotFinite,
     "ions per cm of the column are not a finite number (Ni = %.6g cm-1)"},
    {StepFailure::kBennettRatioNotFinite, "Bennett ratio is not a finite number (dB = %.6g)"},
    {StepFailure::kVelocityNotFinite, "radial velocity is not a finite number (V = %.6g cm/s)"},
    {StepFailure::kOpticalDepthNotFinite, "optical depth is not a finite number (tau = %.6g)"},
    {StepFailure::kCoulombHeatingNotFinite,
     "Coulomb heating is not a finite number (Qcoul = %.6g W/cm)"},
    {StepFailure::kAnomalousHeatingNotFinite,
     "anomalous heating is not a finite number (Qan = %.6g W/cm)"},
    {StepFailure::kMagneticWorkNotFinite,
     "magnetic work is not a finite number (Qmag = %.6g W/cm)"},
    {StepFailure::kOutflowNotFinite, "outflow loss is not a finite number (Qouf = %.6g W/cm)"},
    {StepFailure::kRadiationNotFinite, "radiation loss is not a finite number (Qrad = %.6g W/cm)"},
    {StepFailure::kRadiatedEnergy1NotFinite,
     "energy radiated in the first window is not a finite number (Qrad(T1) = %.6g J)"},
    {StepFailure::kRadiatedEnergy2NotFinite,
     "energy radiated in the second window is not a finite number (Qrad(T2) = %.6g J)"},
    {StepFailure::kNeTau1NotFinite,
     "ne*tau of the first window is not a finite number (netau(T1) = %.6g cm-3*s)"},
    {StepFailure::kNeTau2NotFinite,
     "ne*tau of the second window is not a finite number (netau(T2) = %.6g cm-3*s)"},
};

}  // namespace

std::string StepStatus::Message() const {
  switch (failure) {
    case StepFailure::kNone:
      return {};
    case StepFailure::kTemperatureNotPositiveFinite:
      return Format("temperature is not a positive finite number (T = %.6g eV)", value);
    // The value is finite here, since the iteration reports any other temperature as
    // kTemperatureNotPositiveFinite first, so it needs no wording by Format.
    case StepFailure::kTemperatureNotConverged: {
      char text[160];
      FormatClassic(text, sizeof text,
                    "temperature iteration did not converge in %d passes (T = %.6g eV)",
                    kMaxTemperaturePasses, value);
      return text;
    }
    // The value is the temperature, not the density that failed; a NaN density lands here too, as
    // the check is !(density > 0).
    case StepFailure::kNoFreeElectrons:
      return Format(
          "no free electrons left: every component present keeps all its electrons "
          "(T = %.6g eV)",
          value);
    case StepFailure::kTimeStepNotPositiveFinite:
      return Format("time step is not a positive finite number (dt = %.6g s)", value);
    default:
      break;
  }
  for (const NotFinitePattern& p : kNotFinite) {
    if (p.failure == failure) return Format(p.pattern, value);
  }
  return "undefined state";
}

}  // namespace micropinch
