#pragma once

#include <cstdint>
#include <string>

namespace micropinch {

// What made a step leave the model undefined. Each kind names the one quantity that
// failed; the value of a StepStatus is that quantity in the unit noted here (the
// printed values as the results table shows them).
enum class StepFailure : uint8_t {
  kNone,
  kTemperatureNotPositiveFinite,  // value: T (eV)
  kTemperatureNotConverged,       // value: T (eV) after the last pass
  kNoFreeElectrons,               // value: T (eV)
  kRadiusNotFinite,               // value: r (cm)
  kCurrentNotFinite,              // value: I (A)
  kEnergyNotFinite,               // value: W (J/cm)
  kTimeStepNotPositiveFinite,     // value: dt (s)
  // The other values of a table row and of the run summary.
  kTimeNotFinite,              // value: t (us), column "t,mks"
  kElectronDensityNotFinite,   // value: ne (cm^-3), column "Ne,cm-3"
  kIonLineDensityNotFinite,    // value: Ni (cm^-1), column "Ni,cm-1"
  kBennettRatioNotFinite,      // value: dB, column "dB"
  kVelocityNotFinite,          // value: -V (cm/s), column "V,cm/s"
  kOpticalDepthNotFinite,      // value: tau, column "tau"
  kCoulombHeatingNotFinite,    // value: Qcoul (W/cm)
  kAnomalousHeatingNotFinite,  // value: Qan (W/cm)
  kMagneticWorkNotFinite,      // value: Qmag (W/cm)
  kOutflowNotFinite,           // value: Qouf (W/cm)
  kRadiationNotFinite,         // value: Qrad (W/cm)
  kRadiatedEnergy1NotFinite,   // value: Qrad(T1) (J) of the summary
  kRadiatedEnergy2NotFinite,   // value: Qrad(T2) (J)
  kNeTau1NotFinite,            // value: netau(T1) (cm^-3*s)
  kNeTau2NotFinite,            // value: netau(T2) (cm^-3*s)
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
