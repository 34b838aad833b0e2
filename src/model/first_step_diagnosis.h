#pragma once

#include "model/parameter_validation.h"
#include "model/pinch_parameters.h"
#include "model/pinch_state.h"
#include "model/step_status.h"

namespace micropinch {

// Why the first step of a run failed, named by the parameters it comes from: the first
// quantity of the step, in the order the step computes them, that is not a finite
// number, with the inputs it is made of at the start of a run; or, when every quantity
// is finite but the temperature is not positive, the force whose push in that one step
// gives the column more kinetic energy than it has energy (the gas pressure, the pinch
// force of the current at t0 or the pressure of the axial field). The problem's
// parameter is the input most likely at fault (MostExtreme among the inputs), and the
// message begins with it and its value.
// `start` is the state the step began from (as InitializeState left it), `after` the
// state the failed step left, `status` its failure.
// REQUIRES: !status.ok().
ParameterProblem DiagnoseFirstStep(const PinchParameters& params, const PinchState& start,
                                   const PinchState& after, const StepStatus& status);

// Why a later step of the first row failed (`step` counts from 1): after the first step
// every quantity depends on every parameter, so the problem names the input most likely
// at fault (MostExtreme among them all) and the failure.
ParameterProblem DiagnoseFirstRow(const PinchParameters& params, int step,
                                  const StepStatus& status);

}  // namespace micropinch
