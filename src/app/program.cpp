#include "app/program.h"

#include <cctype>
#include <string>

#include "app/intro_screen.h"
#include "app/results_table.h"
#include "app/run_simulation.h"
#include "app/script_run.h"
#include "host/program_exit.h"
#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "params/defaults_file.h"
#include "params/parameter_listing.h"
#include "params/parameter_menu.h"
#include "params/parameter_overrides.h"
#include "plotlib/hard_copy.h"
#include "plotlib/plot_library.h"
#include "plots/result_plots.h"

namespace micropinch {

namespace {

// Lines for a stream such as standard error, each written out at its end.
class FileLines : public TextSink {
 public:
  explicit FileLines(std::FILE* file) : file_(file) {}
  void Write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), file_); }
  void EndLine() override {
    std::fputc('\n', file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
};

// Failures told on a sink of the caller's while it lasts, on the console again afterwards.
struct FailuresToldOn {
  FailuresToldOn(OutputChannels& channels, TextSink* sink, TextSink* afterwards)
      : channels(channels), afterwards(afterwards) {
    channels.TellFailuresOn(sink);
  }
  ~FailuresToldOn() { channels.TellFailuresOn(afterwards); }
  OutputChannels& channels;
  TextSink* afterwards;
};

}  // namespace

Program::Program(const CommandLine& commandLine, ProgramServices services)
    : commandLine_(commandLine),
      services_(services),
      resultsFile_(services.workingDirectory),
      channels_(params_, out_, &services.console, services.printer, resultsFile_) {}

int Program::Run() {
  if (!BeginRecord()) throw ProgramExit(kExitRecordNotWritten, "micropinch: " + recordError_);
  AllocatePlotSeries(plots_);
  channels_.AttachScreen();
  lastKey_ = ShowIntroScreen(services_.console, out_);

  defaultsFileName_ = kDefaultsFileName;
  MenuContext menu{services_.console, out_, params_, state_, defaultsFileName_, 0};
  RunParameterMenu(menu);
  lastKey_ = menu.lastKey;

  int exitCode = RunAndReport();
  if (!recordError_.empty()) {
    out_.Write("micropinch: " + recordError_);
    out_.EndLine();
  }
  if (exitCode != kExitNormal) return exitCode;
  lastKey_ = AskForPlots();
  if (lastKey_ == 'Y') ShowPlots(nullptr);
  return recordError_.empty() ? kExitNormal : kExitRecordNotWritten;
}

int Program::RunBatch(std::FILE* errors) {
  AllocatePlotSeries(plots_);
  channels_.AttachScreen();
  const std::string& setup = commandLine_.setupPath;
  SetupLoad load = LoadSetup(setup, commandLine_.overrides, params_);
  for (const std::string& warning : load.warnings)
    std::fprintf(errors, "micropinch: %s\n", warning.c_str());
  if (!load.ok) {
    std::fprintf(errors, "micropinch: %s\n", load.error.c_str());
    return kExitRefusedSetup;
  }
  std::vector<ParameterProblem> problems = ValidateParameters(params_);
  if (!problems.empty()) {
    std::fprintf(errors, "micropinch: %s\n", SetupRefusalText(setup, problems).c_str());
    return kExitRefusedSetup;
  }
  ComputeEscapeLogFactor(state_);
  DeriveMixtureAndCircuit(params_, state_);
  if (!BeginRecord()) {
    std::fprintf(errors, "micropinch: %s\n", recordError_.c_str());
    return kExitRecordNotWritten;
  }
  FileLines errorLines(errors);
  FailuresToldOn told(channels_, &errorLines, &services_.console);
  const int exitCode = RunAndReport();
  if (!recordError_.empty()) std::fprintf(errors, "micropinch: %s\n", recordError_.c_str());
  if (exitCode != kExitNormal) return exitCode;
  const bool plotsWritten =
      commandLine_.plotsDir.empty() || plots_.sampleCount < 1 || ShowPlots(errors);
  if (channels_.outputLost()) return kExitOutputLost;
  if (!plotsWritten) return kExitPlotsNotWritten;
  return recordError_.empty() ? kExitNormal : kExitRecordNotWritten;
}

// From the initial conditions to the run summary.
int Program::RunAndReport() {
  InitializeState(params_, state_);
  ShowTableHeader();
  CopyParameterListing();
  RunContext run{params_, state_, services_.console, out_, channels_, plots_, 0, {}, nullptr};
  if (record_) run.rowObserver = &record_->rows();
  RunEnd end = RunSimulation(run);
  if (run.lastKey != 0) lastKey_ = run.lastKey;
  FinishRecord(end, run.undefinedState);
  return end == RunEnd::kSampleStoreFull ? kExitTooManyRows : kExitNormal;
}

bool Program::BeginRecord() {
  if (commandLine_.csvPath.empty()) return true;
  record_.emplace(commandLine_.csvPath);
  if (record_->Begin(&recordError_)) return true;
  record_.reset();
  return false;
}

void Program::FinishRecord(RunEnd end, const std::string& undefinedState) {
  if (!record_) return;
  RunInputs inputs;
  if (commandLine_.batch) inputs.setupPath = commandLine_.setupPath;
  inputs.overrides = commandLine_.overrides;
  record_->Finish(inputs, params_, state_, DescribeRunEnd(state_, end, undefinedState),
                  &recordError_);
}

// The header on row 3; the table then scrolls in rows 5 to 25 below it.
void Program::ShowTableHeader() {
  Console& console = services_.console;
  console.ClearTextWindow();
  out_.EndLine();
  out_.EndLine();
  out_.Write(kHeaderLine1);
  out_.EndLine();
  out_.EndLine();
  console.SetTextWindow(1, 5, 79, 25);
  console.KeepScrolledRows(&tableRows_);
}

// The three parameter tables and the full header, to the printer or the results file
// only, before the first row.
void Program::CopyParameterListing() {
  channels_.CopyToOutChannel([this](TextStream& out) {
    ListMixtureParameters(out, params_);
    ListSetupParameters(out, params_);
    ListProgramParameters(out, params_, state_);
    out.EndLine();
    out.Write(kHeaderLine1);
    out.Write(kHeaderLine2);
    out.EndLine();
    out.EndLine();
  });
}

// The plot question. While it waits, PgUp, PgDn, Home and End page the table window
// over every row of the run; the question stays on its row, and the answer shows the
// window as written again.
char Program::AskForPlots() {
  Console& console = services_.console;
  out_.Write("Want to see plots (Y/N) ? : ");
  int k;
  do {
    k = console.GetKey();
    if (k == 0) {
      console.ScrollWindowView(console.GetKey());
    } else if (k < 128) {
      k = std::toupper(k);
    }
  } while (k != 'Y' && k != 'N');
  char answer = static_cast<char>(k);
  out_.Write(answer);
  out_.EndLine();
  console.KeepScrolledRows(nullptr);
  return answer;
}

bool Program::ShowPlots(std::FILE* batchErrors) {
  const bool interactive = batchErrors == nullptr;
  if (!services_.pictures || !services_.mouse || plots_.sampleCount < 1) return false;
  PictureScreen& screen = *services_.pictures;
  PlotLibrary plot(screen.device(), *services_.mouse);
  // What went wrong with the pictures: on the console, or in the batch mode on its
  // errors, apart from the data.
  auto tell = [&](const std::string& line) {
    if (interactive) {
      out_.Write(line);
      out_.EndLine();
    } else {
      std::fprintf(batchErrors, "micropinch: %s\n", line.c_str());
    }
  };
  std::string presentError;
  screen.OnPresentError(
      [tell](const std::string& error) { tell("The picture cannot be shown: " + error); });
  ResultPlotsServices io{
      services_.console,
      out_,
      plot,
      commandLine_.driverPath,
      [&](int repetition, int picture) {
        screen.NamePicture(repetition, picture);
        if (!interactive && !screen.PresentNow(&presentError))
          tell("Picture " + std::to_string(picture) + " was not written: " + presentError);
      },
      [&](std::string* printer, std::string* error) {
        const PlotContext& c = plot.context();
        const HardCopyScreen copy{c.driver, c.maxX, c.maxY, c.videoSegment};
        *printer = services_.printer.Name();
        return HardCopy(copy, screen.device(), services_.printer, 0, 6, error);
      },
      [&] { return screen.Note(); },
  };
  try {
    if (!interactive) {
      const bool written = WriteResultPictures(io, plots_);
      if (written && !screen.Note().empty()) tell(screen.Note());
      return written && presentError.empty();
    }
    ShowResultPlots(io, plots_);
    return true;
  } catch (const ProgramExit& e) {
    // The graphics device ends the program on a failure of its own (a font it cannot
    // read); the run's results are written by now, so the plots end and the program
    // ends normally.
    if (std::string(e.what()).rfind("BGI Error", 0) != 0) throw;
    if (screen.device().InGraphicsMode()) screen.device().CloseGraph();
    if (interactive) out_.EndLine();
    tell(std::string("The plots cannot be shown: ") + e.what());
    return false;
  }
}

}  // namespace micropinch
