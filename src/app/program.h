#pragma once

#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "app/picture_screen.h"
#include "app/run_record.h"
#include "console/console.h"
#include "console/output_channels.h"
#include "console/scrolled_rows.h"
#include "console/text_stream.h"
#include "host/byte_sink.h"
#include "host/results_file.h"
#include "host/termination_handlers.h"
#include "model/pinch_parameters.h"
#include "model/pinch_state.h"
#include "plotlib/mouse.h"
#include "plots/plot_series.h"

namespace micropinch {

// The platform services the program runs on, made by main.
struct ProgramServices {
  Console& console;
  ByteSink& printer;
  TerminationHandlers& terminationHandlers;
  std::string workingDirectory;  // where PZ41.OUT goes; empty: the current directory
  // The graphics screen of the result plots and the mouse support; without a screen
  // the program shows no plots.
  PictureScreen* pictures = nullptr;
  MouseSupport* mouse = nullptr;
};

// The owner of the program's records for the whole run, and its top-level sequence.
class Program {
 public:
  Program(const CommandLine& commandLine, ProgramServices services);

  // The interactive sequence: intro, menu, run, plot question. Returns the exit code.
  int Run();
  // The batch run: the setup file, the run, no keyboard. Returns the exit code; a
  // setup that cannot be read or run is refused with a message on `errors`, and the
  // failures of the printer and the results file are told there, apart from the data.
  int RunBatch(std::FILE* errors);

  const PinchParameters& parameters() const { return params_; }
  const PinchState& state() const { return state_; }
  const PlotSeries& plots() const { return plots_; }
  char lastKey() const { return lastKey_; }

 private:
  int RunAndReport();
  void ShowTableHeader();
  void CopyParameterListing();
  char AskForPlots();
  // The result plots, interactive, or (batch) written as files with their failures
  // told on `batchErrors`. False when they could not be shown.
  bool ShowPlots(std::FILE* batchErrors);
  // --csv: the record of the run; false with the words in recordError_.
  bool BeginRecord();
  void FinishRecord(RunEnd end, const std::string& undefinedState);

  CommandLine commandLine_;
  ProgramServices services_;
  TextStream out_;  // the standard text output stream
  PinchParameters params_;
  PinchState state_;
  PlotSeries plots_;
  ResultsFile resultsFile_;  // PZ41.OUT in the working directory
  // The rows that scroll out of the table window, for paging back over the whole run
  // at the plot question: every row the plot store allows, and a screen more for the
  // run-time prompts, the stop message and the summary.
  ScrolledRows tableRows_{kPlotSeriesCapacity + kScreenRows};
  OutputChannels channels_;
  std::string defaultsFileName_;
  char lastKey_ = 0;
  std::optional<RunRecord> record_;
  std::string recordError_;  // why the record could not be written
};

}  // namespace micropinch
