#include "app/run_simulation.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/results_table.h"
#include "model/step_interval.h"

namespace micropinch {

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

// One output interval of im steps (im read anew for every interval), with the energy
// accounts (kAccounts: a row observer keeps them) and the run-time keys after every step.
// Without accounts the steps are those of a run without a CSV, not even a test more.
template <bool kAccounts>
void RunInterval(RunContext& run, EnergyAccounts* energy) {
  const StepStatus status =
      StepInterval(run.params, run.state, run.params.im, [&](const PinchState& s) {
        if constexpr (kAccounts) AccountEnergyStep(run.params, s, *energy);
        if (run.console.KeyWaiting()) AnswerRunKey(run);
      });
  if (!status.ok()) run.undefinedState = status.Message();
}

// The text of one table row, formatted once for the console and the channel copy
// alike: the copy differs only by the loss columns after it. A fixed buffer, so a row
// costs no allocation; a row takes about 80 of its characters.
class RowText : public TextSink {
 public:
  void Write(std::string_view text) override {
    const size_t n = std::min(text.size(), text_.size() - used_);
    std::copy_n(text.data(), n, text_.data() + used_);
    used_ += n;
  }
  void EndLine() override {}  // a row has no line end of its own
  std::string_view text() const { return {text_.data(), used_}; }

 private:
  std::array<char, 256> text_;
  size_t used_ = 0;
};

}  // namespace

RunEnd RunSimulation(RunContext& run) {
  PinchState& s = run.state;
  EnergyAccounts* energy = run.rowObserver ? run.rowObserver->energyAccounts() : nullptr;
  if (energy) StartEnergyAccounts(run.params, s, *energy);
  do {
    if (energy) {
      RunInterval<true>(run, energy);
    } else {
      RunInterval<false>(run, nullptr);
    }
    // A state the step left undefined is no result: no row, no sample of it.
    if (s.stopCode == kStopUndefinedState) break;

    const double bennett = BennettRatio(s);
    // A row's text is formatted only when someone reads it: not for a stream without a
    // target and no channel's copy (a program that embeds the run and takes the rows
    // from the observer).
    RowText row;
    if (run.out.target() != nullptr || run.channels.SelectedChannel() != OutputTarget::kConsole) {
      TextStream rowStream(&row);
      WriteTableRow(rowStream, s, bennett);
      run.out.Write(row.text());
      run.out.EndLine();
    }
    if (run.rowObserver) run.rowObserver->Row(s, bennett);
    if (!RecordPlotSample(run.plots, s, run.params)) {
      run.out.EndLine();
      run.out.Write("Too many points to save; try to increase IM.\a");
      run.out.EndLine();
      run.channels.FinishRun();
      return RunEnd::kSampleStoreFull;
    }
    run.channels.CopyToOutChannel([&](TextStream& out) {
      out.Write(row.text());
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
  run.channels.FinishRun();
  return RunEnd::kStopped;
}

}  // namespace micropinch
