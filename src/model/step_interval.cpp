/*
 * Judges the state between steps: a stop code with its text, and the switch to stage 1 for a run
 * that goes on.
 */
#include "model/step_interval.h"

namespace micropinch {

void SwitchStageAfterStep(PinchState& s) {
  if (s.shellRadius < 0) {
    s.shellRadius = 0;
    s.stage = 1;
  }
}

const char* StopMessage(int16_t stopCode) {
  switch (stopCode) {
    case 1:
      return "CUR < 0";
    case 2:
      return "R < 1e-5 cm";
    case 3:
      return "T > 50 keV";
    case 4:
      return "stop as request";
    default:
      return "";
  }
}

int16_t StopCondition(const PinchState& s) {
  int16_t code = 0;
  if (s.current < 0) code = 1;
  // Each hit overwrites the one before: current -1 with temperature 60000 ends as 3.
  if (s.radius < 1e-5) code = 2;
  if (s.temperature > 50000) code = 3;
  return code;
}

}  // namespace micropinch
