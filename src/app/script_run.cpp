#include "app/script_run.h"

#include <optional>

#include "app/results_csv.h"
#include "console/console.h"
#include "console/output_channels.h"
#include "console/text_stream.h"
#include "host/byte_sink.h"
#include "host/screen_sink.h"
#include "host/string_sink.h"
#include "host/transcript.h"
#include "model/initial_conditions.h"

namespace micropinch {

namespace {

// Takes everything and keeps nothing: the printer and the results file of a script's run.
class NoSink : public ByteSink {
 public:
  bool Open(std::string*) override { return true; }
  bool Write(std::string_view, std::string*) override { return true; }
  bool Close(std::string*) override { return true; }
  std::string Name() const override { return "nothing"; }
};

}  // namespace

std::string SetupRefusalText(const std::string& setupName,
                             const std::vector<ParameterProblem>& problems) {
  std::string text = "the setup " + setupName + " cannot be run:";
  for (const ParameterProblem& p : problems) text += "\n  " + p.message;
  return text;
}

ScriptRun RunForScript(const PinchParameters& params, const RunInputs& inputs,
                       const std::string& setupName) {
  ScriptRun r;
  r.params = params;
  const std::vector<ParameterProblem> problems = ValidateParameters(r.params);
  if (!problems.empty()) {
    r.refusal = SetupRefusalText(setupName, problems);
    return r;
  }

  // The batch run's sequence (Program::RunBatch and RunAndReport), with the console's text
  // and the output channels' copies going nowhere.
  NoKeys keys;
  ScreenSink screen;
  Console console(keys, screen);
  TextStream out;
  NoSink printer, resultsFile;
  OutputChannels channels(r.params, out, &console, printer, resultsFile);
  AllocatePlotSeries(r.plots);
  channels.AttachScreen();
  ComputeEscapeLogFactor(r.state);
  DeriveMixtureAndCircuit(r.params, r.state);

  StringSink tableSink(r.table);
  ResultsCsv table(tableSink);
  std::string ignored;  // the sink in memory does not fail
  table.Begin(&ignored);
  InitializeState(r.params, r.state);
  RunContext run{r.params, r.state, console, out, channels, r.plots, 0, {}, &table};
  r.end = RunSimulation(run);
  table.Finish(&ignored);
  r.stop = DescribeRunEnd(r.state, r.end, run.undefinedState);
  // As RunRecord::Finish makes it, for no file.
  std::optional<RunEnergy> energy;
  if (table.rows() > 0) energy = RunEnergy{table.lastBalance(), table.energy()};
  r.record = RunRecordJson(inputs, "", r.params, r.state, r.stop, table.rows(),
                           energy ? &*energy : nullptr);
  return r;
}

}  // namespace micropinch
