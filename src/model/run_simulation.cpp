#include "model/run_simulation.h"

#include "model/results_table.h"
#include "model/time_step.h"

namespace {

// The run-time keys for each output mode: the prompt and where "p" and "f" lead.
struct OutputKeys {
  const char* prompt;
  int16_t afterP;
  int16_t afterF;
};

constexpr OutputKeys kScreenOnly{"exit: 'e', start print: 'p', start file: 'f', continue: 'c'. >> ",
                                 2, 3};
constexpr OutputKeys kPrinting{"exit: 'e', stop print: 'p', start file: 'f', continue: 'c'. >> ", 1,
                               3};
constexpr OutputKeys kFiling{"exit: 'e', start print: 'p', close file: 'f', continue: 'c'. >> ", 2,
                             1};

const OutputKeys& KeysFor(int16_t out) {
  if (out == 2) return kPrinting;
  if (out == 3) return kFiling;
  return kScreenOnly;
}

// A key waiting during the run: the prompt, then keys until one of e, f, p, c (lower
// case only; the waiting key is the first one read).
void AnswerRunKey(RunContext& run) {
  const OutputKeys& keys = KeysFor(run.params.Out);
  run.out.Write(keys.prompt);
  int k;
  do {
    k = run.console.GetKeyChar();
  } while (k != 'c' && k != 'e' && k != 'f' && k != 'p');
  run.lastKey = static_cast<char>(k);
  run.out.Write(run.lastKey);
  run.out.EndLine();
  if (k == 'e') run.state.stopCode = 4;
  if (k == 'p') run.params.Out = keys.afterP;
  if (k == 'f') run.params.Out = keys.afterF;
}

// One output interval of im steps (none when im < 1); it ends early when a step stops
// the run.
void RunInterval(RunContext& run) {
  PinchState& s = run.state;
  const int n = run.params.im;  // read anew for every interval
  // Counted in an int: a 16-bit counter could never pass im = 32767.
  for (int step = 1; step <= n; ++step) {
    s.stepInInterval = static_cast<int16_t>(step);
    StepStatus status = AdvanceStep(run.params, s);
    s.stopCode = StopCondition(s);
    if (!status.ok()) {
      s.stopCode = kStopUndefinedState;
      run.undefinedState = status.Message();
      return;
    }
    if (run.console.KeyWaiting()) AnswerRunKey(run);
    if (s.stopCode > 0) return;
    SwitchStageAfterStep(s);
  }
}

}  // namespace

void SwitchStageAfterStep(PinchState& s) {
  if (s.shellRadius < 0) {
    s.shellRadius = 0;
    s.stage = 1;
  }
}

int16_t StopCondition(const PinchState& s) {
  int16_t code = 0;
  if (s.current < 0) code = 1;
  if (s.radius < 1e-5) code = 2;
  if (s.temperature > 50000) code = 3;
  return code;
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

RunEnd RunSimulation(RunContext& run) {
  PinchState& s = run.state;
  do {
    RunInterval(run);
    // A state the step left undefined is no result: no row, no sample of it.
    if (s.stopCode == kStopUndefinedState) break;

    const double bennett = BennettRatio(s);
    WriteTableRow(run.out, s, bennett);
    run.out.EndLine();
    if (!RecordPlotSample(run.plots, s, run.params)) {
      run.out.EndLine();
      run.out.Write("Too many points to save; try to increase IM.\a");
      run.out.EndLine();
      return RunEnd::kSampleStoreFull;
    }
    run.channels.CopyToOutChannel([&](TextStream& out) {
      WriteTableRow(out, s, bennett);
      WriteLossColumns(out, s);
      out.EndLine();
    });
    s.neTauInterval = 0;
  } while (s.stopCode == 0);

  run.out.EndLine();
  run.out.Write(kHeaderLine1);
  run.out.EndLine();
  if (s.stopCode == kStopUndefinedState) {
    run.out.Write("The state became undefined: ");
    run.out.Write(run.undefinedState);
  } else {
    run.out.Write(StopMessage(s.stopCode));
  }
  run.out.EndLine();
  WriteRunSummary(run.out, s);
  run.channels.CopyToOutChannel([&](TextStream& out) { WriteRunSummary(out, s); });
  return RunEnd::kStopped;
}
