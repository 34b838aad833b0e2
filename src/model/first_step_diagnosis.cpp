#include "model/first_step_diagnosis.h"

#include <cmath>
#include <span>
#include <string>

#include "model/classic_format.h"
#include "model/parameter_inputs.h"

namespace micropinch {

namespace {

// One quantity of the step, kept in the state, with the parameters it comes from in the
// first step of a run (temperature 1 eV, mean charges 1, no velocity, the shell stage).
struct StepQuantity {
  const char* what;
  double PinchState::*field;
  InputSet inputs;
};

constexpr InputSet kOhmicInputs = kGasInputs | kCurrentInputs | kLineDensityInputs | kMassInputs;
constexpr InputSet kRadiationInputs = kChargeInputs | kLineDensityInputs | kMassInputs;
constexpr InputSet kPowerInputs =
    kOhmicInputs | kFieldInputs | kRadiationInputs | Of(Input::H, Input::ALF);
constexpr InputSet kStepInputs = kAllInputs & ~Of(Input::im);

// The rates and powers from the state at the start, the step length and the energy, in
// the order the step computes them.
constexpr StepQuantity kQuantities[] = {
    {"the ion thermal speed sqrt(3e7*16*T/m)", &PinchState::thermalSpeed, kMassInputs},
    {"the sound speed", &PinchState::soundSpeed, kMassInputs},
    {"the axial loss rate 2*cs/H", &PinchState::axialLossRate, kMassInputs | Of(Input::H)},
    {"the neck loss rate 2*st*cs/(ALF*r)", &PinchState::neckLossRate,
     kMassInputs | Of(Input::ALF, Input::R)},
    {"the particle loss rate", &PinchState::lossRate,
     kMassInputs | Of(Input::H, Input::ALF, Input::R, Input::Rs)},
    {"the speed of the ionization front", &PinchState::shellFrontSpeed, kMassInputs | kGasInputs},
    {"the drift ratio I/(16*Ne*vT)", &PinchState::driftRatio,
     kCurrentInputs | kLineDensityInputs | kMassInputs},
    {"the anomalous collision rate", &PinchState::anomalousRate,
     kCurrentInputs | kLineDensityInputs | kMassInputs},
    {"the Coulomb collision rate", &PinchState::coulombRate, kGasInputs},
    {"the conductivity", &PinchState::conductivity, kOhmicInputs},
    {"the electric field", &PinchState::electricField, kOhmicInputs},
    {"the axial field", &PinchState::axialField, kFieldInputs},
    {"the magnetic force 0.01*I^2/r - 0.25*r*Bz^2", &PinchState::magneticForce,
     kCurrentInputs | kFieldInputs},
    {"the gas pressure", &PinchState::pressure, kGasInputs},
    {"the magnetic work Qmag", &PinchState::Qmag, kCurrentInputs | kFieldInputs},
    {"the outflow loss Qouf", &PinchState::Qouf,
     kLineDensityInputs | kMassInputs | Of(Input::H, Input::ALF)},
    {"the Ohmic heating", &PinchState::ohmicPower, kOhmicInputs},
    {"the anomalous heating Qan", &PinchState::Qan, kOhmicInputs},
    {"the Coulomb heating Qcoul", &PinchState::Qcoul, kOhmicInputs},
    {"the optical depth tau", &PinchState::opticalDepth, kRadiationInputs},
    {"the radiation loss Qrad", &PinchState::Qrad, kRadiationInputs},
    {"the largest power", &PinchState::largestPower, kPowerInputs},
    {"the step length", &PinchState::timeStep, kPowerInputs | Of(Input::H, Input::ALF)},
    {"the energy", &PinchState::energy, kPowerInputs | kGasInputs},
};

// The state that the step's updates make from the momentum on, in their order.
constexpr StepQuantity kUpdates[] = {
    {"the momentum", &PinchState::momentum, kStepInputs},
    {"the ions per cm", &PinchState::linearIonDensity, kStepInputs},
    {"the velocity", &PinchState::velocity, kStepInputs},
    {"the radius", &PinchState::radius, kStepInputs},
    {"the current", &PinchState::current, kStepInputs},
    {"the kinetic energy", &PinchState::kineticEnergy, kStepInputs},
};

constexpr const char* kFirstStep = "the first step of the run is undefined";

// "P = 1e+300 torr: the first step of the run is undefined: <reason>; it comes from
// <the names of the inputs>".
ParameterProblem Blame(const PinchParameters& params, Input blamed, const std::string& reason,
                       InputSet inputs, const std::string& part = kFirstStep) {
  std::string text = NameWithValue(params, blamed) + ": " + part + ": ";
  text += reason;
  text += inputs == kStepInputs ? "; it comes from every parameter of the step"
                                : "; it comes from " + InputNames(inputs);
  return {InputName(blamed), text};
}

std::string Printf(const char* format, double value) {
  char text[200];
  FormatClassic(text, sizeof text, format, value);
  return text;
}

// A present component whose atoms are lighter than a hydrogen atom (A/mb below one
// nucleon mass): so light a gas takes up any push, and is to blame before the force.
bool LightComponent(const PinchParameters& params, const PinchState& start, Input* blamed) {
  const bool light1 = start.atomFraction1 > 0 && params.A1 / params.mb1 < 1;
  const bool light2 = start.atomFraction2 > 0 && params.A2 / params.mb2 < 1;
  if (!light1 && !light2) return false;
  *blamed = light1 && (!light2 || params.A1 / params.mb1 <= params.A2 / params.mb2) ? Input::A1
                                                                                    : Input::A2;
  return true;
}

// Every quantity of the step is finite, but the kinetic energy exceeds the energy: the
// momentum of the one step is the push of the gas pressure, 2pi*1e7*p*(r - Rs), against
// the magnetic force, the pinch of the current 0.01*I^2/r and the outward pressure of
// the axial field 0.25*r*Bz^2 (dyn/cm each), and the column's mass takes it up. The
// largest of the three forces is named; to blame is the parameter that makes it large
// (Bz; t0, which switches the current in when it has grown; R), or a gas lighter than
// hydrogen.
ParameterProblem BlameThePush(const PinchParameters& params, const PinchState& start,
                              const PinchState& after) {
  const double r = start.radius;
  const double bz = start.bzFlux / (r * r);
  const double gasPush = std::fabs(62831853.071795866 * after.pressure * (r - start.shellRadius));
  const double pinch = 0.01 * (start.current * start.current) / r;
  const double fieldPush = 0.25 * r * (bz * bz);
  const char* overrun = " that in one step its kinetic energy exceeds its energy";
  Input light = Input::A1;
  const bool isLight = LightComponent(params, start, &light);
  if (fieldPush >= gasPush && fieldPush >= pinch) {
    // Bz^2/8pi in dyn/cm^2 against the gas pressure, p J/cm^3 = 1e7 p dyn/cm^2.
    const double ratio = (bz * bz) / (8 * 3.141592653589793) / (1e7 * after.pressure);
    const std::string times = std::isfinite(ratio) ? Printf("%.2g times", ratio) : "far above";
    return Blame(params, isLight ? light : Input::Bz,
                 "the pressure of the axial field, " + times +
                     " that of the gas, drives the column apart so fast" + overrun,
                 kFieldInputs | kGasInputs | kMassInputs);
  }
  if (pinch >= gasPush) {
    return Blame(params, isLight ? light : Input::t0,
                 Printf("the pinch force of the current at t0, %.3g A, drives the column in so "
                        "fast",
                        start.current) +
                     overrun,
                 kCurrentInputs | kGasInputs | kMassInputs | Of(Input::R));
  }
  return Blame(params, isLight ? light : Input::R,
               "the gas pressure drives so narrow or light a column apart so fast" +
                   std::string(overrun) + Printf(" (a step of %.2g s)", after.timeStep),
               Of(Input::R, Input::Rs) | kMassInputs);
}

// The first quantity of `quantities` in the state after the step that is not a finite
// number (or, for the step length, not positive), blamed on its inputs.
bool BlameTheFirstUndefined(const PinchParameters& params, const PinchState& after,
                            std::span<const StepQuantity> quantities, ParameterProblem* problem) {
  for (const StepQuantity& q : quantities) {
    const double value = after.*q.field;
    std::string reason;
    if (!std::isfinite(value)) {
      reason = std::string(q.what) + " is not a finite number";
    } else if (q.field == &PinchState::timeStep && !(value > 0)) {
      reason = std::string(q.what) + " is not positive";
    } else {
      continue;
    }
    *problem = Blame(params, MostExtreme(params, q.inputs), reason, q.inputs);
    return true;
  }
  return false;
}

}  // namespace

ParameterProblem DiagnoseFirstStep(const PinchParameters& params, const PinchState& start,
                                   const PinchState& after, const StepStatus& status) {
  ParameterProblem problem;
  if (BlameTheFirstUndefined(params, after, kQuantities, &problem)) return problem;
  // A kinetic energy above the energy, or one that is no number at all.
  if (!(after.kineticEnergy <= after.energy)) return BlameThePush(params, start, after);
  if (BlameTheFirstUndefined(params, after, kUpdates, &problem)) return problem;
  // What is left depends on the mean charges or on the whole step.
  InputSet inputs = kStepInputs;
  if (status.failure == StepFailure::kNoFreeElectrons ||
      status.failure == StepFailure::kTemperatureNotConverged) {
    inputs = kChargeInputs | kAbundances;
  }
  return Blame(params, MostExtreme(params, inputs), status.Message(), inputs);
}

ParameterProblem DiagnoseFirstRow(const PinchParameters& params, int step,
                                  const StepStatus& status) {
  char part[80];
  std::snprintf(part, sizeof part, "the first row of the run is undefined in its step %d", step);
  return Blame(params, MostExtreme(params, kStepInputs), status.Message(), kStepInputs, part);
}

}  // namespace micropinch
