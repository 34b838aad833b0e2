/*
 * Runs the same setup and overrides twice, once through Program's batch mode with real files and
 * once through RunForScript, and demands equal results. The batch side is done entirely in
 * BatchRun's constructor, which gathers files, error text and samples for the tests to read.
 * Tables are compared as text, records as JSON text and samples as bits, so a difference in one
 * digit fails. Refused setups are compared by their error text.
 */
#include "app/script_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/number_format.h"
#include "host/termination_handlers.h"
#include "params/parameter_overrides.h"
#include "support/memory_byte_sink.h"
#include "support/scripted_console.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// `micropinch --batch SETUP --set ... --csv run.csv` in a folder of its own, with what it
// wrote: the exit code, standard error, the table, the record, the plot samples.
struct BatchRun {
  // The members declared below are already built when this body runs, so the folder exists before
  // a path in it is made. It lives as long as the BatchRun, and the tests can still ask it for the
  // CSV's name.
  BatchRun(const std::string& setup, const std::vector<std::string>& overrides) {
    CommandLine cl;
    cl.batch = true;
    cl.setupPath = setup;
    cl.overrides = overrides;
    cl.csvPath = folder.File("run.csv");
    ScriptedConsole screen;
    MemoryByteSink printer;
    TerminationHandlers handlers;
    Program program(cl, ProgramServices{screen.console, printer, handlers, folder.path.string()});
    std::FILE* errorFile = std::tmpfile();
    exitCode = program.RunBatch(errorFile);
    // The stream was just written to, and must be repositioned before it can be read.
    std::rewind(errorFile);
    // An int, because a char could not tell EOF from a byte of the text.
    for (int c; (c = std::fgetc(errorFile)) != EOF;) errors += static_cast<char>(c);
    std::fclose(errorFile);
    table = ReadWholeFile(cl.csvPath);
    record = ReadWholeFile(RunRecordJsonPath(cl.csvPath));
    // Taken over here because `program` ends with the constructor.
    plots = program.plots();
  }

  TempDirectory folder{"script-run"};
  int exitCode = -1;
  std::string errors, table, record;
  PlotSeries plots;
};

std::string Example(const char* name) {
  return std::string(MICROPINCH_SOURCE_DIR) + "/examples/" + name + "/setup41.pz";
}

// The CSV text of the table's doubles, as ResultsCsv writes them: equal texts hold equal
// doubles, the shortest decimal being the double's alone.
std::string CsvText(const ResultsColumns& table) {
  std::string text = ResultsCsvHeader() + "\n";
  char number[kShortestMaxLength + 1];
  for (size_t r = 0; r < table.rows(); ++r) {
    for (size_t c = 0; c < table.columns(); ++c) {
      if (c > 0) text += ',';
      // The values lie row after row: with 20 columns, row 2 and column 3 are at index 43.
      const double value = table.values()[r * table.columns() + c];
      text.append(number, static_cast<size_t>(FormatShortest(number, sizeof number, value)));
    }
    text += '\n';
  }
  return text;
}

// The same bits: a sample array over the samples of the run.
bool SameSamples(const std::vector<double>& a, const std::vector<double>& b, int count) {
  // Samples are held from index 1 on, so slot 0 is left out and both arrays need at least count +
  // 1 elements.
  return std::memcmp(a.data() + 1, b.data() + 1, sizeof(double) * count) == 0;
}

TEST(ScriptRun, TheBatchRunsTableRecordAndSamples) {
  for (const char* name : {"deuterium-focus", "iron-vacuum-spark", "neon-focus",
                           "titanium-micropinch", "iron-radiative-collapse"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> overrides = {"U=21", "im=7"};
    const BatchRun batch(Example(name), overrides);
    ASSERT_EQ(batch.exitCode, 0) << batch.errors;

    PinchParameters params;
    ASSERT_TRUE(LoadSetup(Example(name), overrides, params).ok);
    const RunInputs inputs{Example(name), overrides};
    const ScriptRun run = RunForScript(params, inputs, Example(name));
    EXPECT_EQ(run.refusal, "");
    EXPECT_EQ(CsvText(run.table), batch.table);
    EXPECT_EQ(run.table.columns(), ResultsCsvColumns().size());
    // The record says the same but for the file it names.
    std::string record = batch.record;
    const std::string named = "\"csv\": \"" + batch.folder.File("run.csv") + "\"";
    // Stops the test if the name is absent, since replace would throw on npos.
    ASSERT_NE(record.find(named), std::string::npos);
    record.replace(record.find(named), named.size(), "\"csv\": \"\"");
    EXPECT_EQ(ScriptRecordJson(run.record), record);
    const int rows = batch.plots.sampleCount;
    // Must hold before the comparisons below, which use one count for both runs.
    ASSERT_EQ(run.plots.sampleCount, batch.plots.sampleCount);
    EXPECT_TRUE(SameSamples(run.plots.Radius, batch.plots.Radius, rows));
    EXPECT_TRUE(SameSamples(run.plots.Qrad, batch.plots.Qrad, rows));
    EXPECT_TRUE(SameSamples(run.plots.tau, batch.plots.tau, rows));
  }
}

TEST(ScriptRun, RefusesASetAsTheBatchRunDoes) {
  for (const std::vector<std::string>& overrides :
       {std::vector<std::string>{"L=0"}, std::vector<std::string>{"im=0", "Rs=2", "C=0"}}) {
    const BatchRun batch(Example("deuterium-focus"), overrides);
    ASSERT_EQ(batch.exitCode, kExitRefusedSetup);
    PinchParameters params;
    // Loading accepts these values; the refusal comes from the validation inside RunForScript.
    ASSERT_TRUE(LoadSetup(Example("deuterium-focus"), overrides, params).ok);
    const ScriptRun run = RunForScript(params, {}, Example("deuterium-focus"));
    // The batch mode adds its name and a line end. Comparing the whole error text also shows that
    // it wrote nothing else.
    EXPECT_EQ("micropinch: " + run.refusal + "\n", batch.errors);
    EXPECT_EQ(run.table.rows(), 0u);
    EXPECT_EQ(run.plots.sampleCount, 0);
  }
}

}  // namespace

}  // namespace micropinch
