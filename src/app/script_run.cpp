#include "app/script_run.h"

#include <optional>

#include "console/console.h"
#include "console/output_channels.h"
#include "console/text_stream.h"
#include "host/byte_sink.h"
#include "host/screen_sink.h"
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

std::string ScriptRecordJson(const ScriptRecord& record) {
  return RunRecordJson(record.inputs, "", record.params, record.state, record.stop, record.rows,
                       record.energy ? &*record.energy : nullptr);
}

ScriptRun RunForScript(const PinchParameters& params, const RunInputs& inputs,
                       const std::string& setupName) {
  ScriptRun r;
  ScriptRecord& record = r.record;
  record.inputs = inputs;
  record.params = params;
  const std::vector<ParameterProblem> problems = ValidateParameters(record.params);
  if (!problems.empty()) {
    r.refusal = SetupRefusalText(setupName, problems);
    return r;
  }

  // The batch run's sequence (Program::RunBatch and RunAndReport), with the console's text
  // and the output channels' copies going nowhere: the text stream is left without a
  // target, and the run is made with Out 0 (the screen only), so that no copy of a row is
  // formatted for nobody; Out chooses nothing but where the text goes, and the record
  // keeps the set's own.
  const int16_t out = record.params.Out;
  record.params.Out = 0;
  NoKeys keys;
  ScreenSink screen;
  Console console(keys, screen);
  TextStream text;
  NoSink printer, resultsFile;
  OutputChannels channels(record.params, text, &console, printer, resultsFile);
  AllocatePlotSeries(r.plots);
  ComputeEscapeLogFactor(record.state);
  DeriveMixtureAndCircuit(record.params, record.state);

  // A row for every plot sample, and the one that finds the plot store full.
  r.table = ResultsColumns(kPlotSeriesCapacity + 1);
  InitializeState(record.params, record.state);
  RunContext run{record.params, record.state, console, text, channels, r.plots, 0, {}, &r.table};
  r.end = RunSimulation(run);
  record.params.Out = out;
  record.stop = DescribeRunEnd(record.state, r.end, run.undefinedState);
  // As RunRecord::Finish makes it, for no file.
  record.rows = static_cast<int>(r.table.rows());
  if (record.rows > 0) record.energy = RunEnergy{r.table.lastBalance(), r.table.energy()};
  return r;
}

}  // namespace micropinch
