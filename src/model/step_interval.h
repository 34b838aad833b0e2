#pragma once

#include <cstdint>

#include "model/pinch_parameters.h"
#include "model/pinch_state.h"
#include "model/step_status.h"
#include "model/time_step.h"

namespace micropinch {

// Stop codes beyond the model's four: the step left the state undefined.
inline constexpr int16_t kStopUndefinedState = 5;

// The code under which the record of a run and a scan tell that the run needed more rows
// than the plot store holds; 1 to 5 are the stop codes.
inline constexpr int kStopTooManyRows = 6;

// The message of a stop code (1 to 4): "CUR < 0", "R < 1e-5 cm", "T > 50 keV",
// "stop as request"; empty for any other code.
const char* StopMessage(int16_t stopCode);

// The stop code of the state after a step: 0, or the last of the conditions current
// below 0, radius below 1e-5 cm, temperature above 50 keV that holds.
int16_t StopCondition(const PinchState& state);

// After a step that did not stop the run: once the ionization front has passed the
// axis (a negative shell radius), the column stage begins and never ends.
void SwitchStageAfterStep(PinchState& state);

// One output interval: up to `steps` steps (none when steps < 1). After each step the
// stop code is set from the stop conditions, then `afterStep(state)` runs (the run loop
// polls the keyboard there and may set the stop code itself); a step that leaves the
// state undefined (stop code kStopUndefinedState) or a stop code above 0 ends the
// interval early, and otherwise the stage switch follows. Returns the failing step's
// status, or Fine. Touches nothing but its records, so tests and benchmarks step a run
// exactly as the program does.
template <typename AfterStep>
StepStatus StepInterval(const PinchParameters& params, PinchState& state, int steps,
                        AfterStep&& afterStep) {
  // Counted in an int: a 16-bit counter could never pass steps = 32767.
  for (int step = 1; step <= steps; ++step) {
    state.stepInInterval = static_cast<int16_t>(step);
    const StepStatus status = AdvanceStep(params, state);
    state.stopCode = StopCondition(state);
    if (!status.ok()) {
      state.stopCode = kStopUndefinedState;
      return status;
    }
    afterStep(state);
    if (state.stopCode > 0) return status;
    SwitchStageAfterStep(state);
  }
  return StepStatus::Fine();
}

// The same interval with the step of StepOptions (model/time_step.h), for the fit's
// judgement of the model's numerical error; the run loop never takes it.
template <typename AfterStep>
StepStatus StepInterval(const PinchParameters& params, PinchState& state, int steps,
                        const StepOptions& options, AfterStep&& afterStep) {
  for (int step = 1; step <= steps; ++step) {
    state.stepInInterval = static_cast<int16_t>(step);
    const StepStatus status = AdvanceStep(params, state, options);
    state.stopCode = StopCondition(state);
    if (!status.ok()) {
      state.stopCode = kStopUndefinedState;
      return status;
    }
    afterStep(state);
    if (state.stopCode > 0) return status;
    SwitchStageAfterStep(state);
  }
  return StepStatus::Fine();
}

inline StepStatus StepInterval(const PinchParameters& params, PinchState& state, int steps) {
  return StepInterval(params, state, steps, [](const PinchState&) {});
}

}  // namespace micropinch
