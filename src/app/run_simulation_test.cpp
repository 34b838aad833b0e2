#include "app/run_simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/results_table.h"
#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "support/memory_byte_sink.h"
#include "support/scripted_console.h"

namespace micropinch {

namespace {

// A whole run of the deuterium focus on a scripted console; the printer and the results
// file are in memory.
struct FocusRun : ScriptedConsole {
  FocusRun() {
    params = DeuteriumFocusSetup();
    AllocatePlotSeries(plots);
  }

  RunEnd Simulate() {
    ComputeEscapeLogFactor(state);
    DeriveMixtureAndCircuit(params, state);
    InitializeState(params, state);
    TextStream out(&console);
    OutputChannels channels(params, out, &console, printer, resultsFile);
    channels.AttachScreen();
    RunContext run{params, state, console, out, channels, plots, 0, {}, nullptr};
    RunEnd end = RunSimulation(run);
    lastKey = run.lastKey;
    return end;
  }
  // The transcript's lines.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(sink.transcript);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static bool IsRow(const std::string& line) {
    return line.size() >= 10 && line[8] == ' ' && (line[9] == '0' || line[9] == '1') &&
           line.find('.') == (line[0] == ' ' ? 2u : 1u);
  }
  int Rows() const {
    auto lines = Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), IsRow));
  }
  // The stop message: the line after the repeated header at the end.
  std::string StopLine() const {
    auto lines = Lines();
    return lines.size() >= 3 ? lines[lines.size() - 3] : "";
  }
  int PrinterRows() const {
    int n = 0;
    for (size_t i = 0; (i = printer.bytes.find("\r\n", i)) != std::string::npos; i += 2) ++n;
    return n - 2;  // the two summary lines
  }
  // Steps of the run without keys, to place a key at a given step.
  static long StepsOfAPlainRun() {
    FocusRun plain;
    plain.Simulate();
    return plain.keys.polls();
  }
  static int RowsOfAPlainRun() {
    FocusRun plain;
    plain.Simulate();
    return plain.Rows();
  }

  PinchParameters params;
  PinchState state;
  PlotSeries plots;
  MemoryByteSink printer;
  MemoryByteSink resultsFile{"PZ41.OUT"};
  char lastKey = 0;
};

class RunTest : public testing::Test, protected FocusRun {};

TEST_F(RunTest, RunsToAStopWithRowsSamplesAndASummary) {
  EXPECT_EQ(Simulate(), RunEnd::kStopped);
  auto lines = Lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(StopLine(), "T > 50 keV");
  EXPECT_EQ(lines[lines.size() - 4], kHeaderLine1);
  EXPECT_EQ(lines[lines.size() - 5], "");
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 9), "Qrad(T1)=");
  EXPECT_EQ(lines.back().substr(0, 9), "Qrad(T2)=");
  EXPECT_EQ(plots.sampleCount, Rows());
  // The last sample is the state at the stop.
  EXPECT_EQ(plots.Te[plots.sampleCount], state.temperature);
  EXPECT_EQ(plots.time[plots.sampleCount], state.time * 1e6);
  EXPECT_EQ(printer.bytes, "");  // Out = 1: nothing printed
}

TEST_F(RunTest, StopConditionsAtTheirBoundaries) {
  struct Case {
    double current, radius, temperature;
    int16_t code;
  };
  const Case cases[] = {
      {0.0, 1e-5, 50000, 0},  // exactly at the limits: no stop
      {-1e-300, 1, 100, 1},   // the current just below zero
      {1, std::nextafter(1e-5, 0), 100, 2},
      {1, 1, std::nextafter(50000.0, 1e9), 3},
      {-1, 1e-6, 60000, 3},  // all three: the last decides
      {-1, 1e-6, 100, 2},
  };
  for (const Case& c : cases) {
    PinchState s;
    s.current = c.current;
    s.radius = c.radius;
    s.temperature = c.temperature;
    EXPECT_EQ(StopCondition(s), c.code) << c.current << " " << c.radius << " " << c.temperature;
  }
}

TEST_F(RunTest, PromptForEachOutputModeAndWhereTheKeysLead) {
  struct Case {
    int16_t out;
    char key;
    const char* prompt;
    int16_t after;
  };
  const Case cases[] = {
      {1, 'p', "exit: 'e', start print: 'p', start file: 'f', continue: 'c'. >> ", 2},
      {1, 'f', "exit: 'e', start print: 'p', start file: 'f', continue: 'c'. >> ", 3},
      {2, 'p', "exit: 'e', stop print: 'p', start file: 'f', continue: 'c'. >> ", 1},
      {2, 'f', "exit: 'e', stop print: 'p', start file: 'f', continue: 'c'. >> ", 3},
      {3, 'p', "exit: 'e', start print: 'p', close file: 'f', continue: 'c'. >> ", 2},
      {3, 'f', "exit: 'e', start print: 'p', close file: 'f', continue: 'c'. >> ", 1},
      {7, 'c', "exit: 'e', start print: 'p', start file: 'f', continue: 'c'. >> ", 7},
  };
  for (const Case& c : cases) {
    FocusRun t;
    t.params.Out = c.out;
    t.keys.HoldPolls(3).Key(c.key);
    t.Simulate();
    EXPECT_NE(t.sink.transcript.find(std::string(c.prompt) + c.key + "\n"), std::string::npos)
        << c.out << c.key;
    EXPECT_EQ(t.params.Out, c.after) << c.out << c.key;
  }
}

TEST_F(RunTest, PrintingStartsWithTheNextRowAndPTwiceStopsIt) {
  keys.HoldPolls(50).Key('p').HoldPolls(50).Key('p');
  Simulate();
  EXPECT_EQ(params.Out, 1);
  EXPECT_GT(PrinterRows(), 0);
  EXPECT_LT(PrinterRows(), Rows());
  EXPECT_EQ(printer.bytes.find("Z1nuc"), std::string::npos);     // no listing mid-run
  EXPECT_EQ(printer.bytes.find("Qrad(T1)"), std::string::npos);  // printing had stopped
}

TEST_F(RunTest, OtherKeysAreIgnoredUntilAnAnswer) {
  keys.HoldPolls(5).Key('E');
  keys.Key('P').Key(27).Extended(scan::kF10).Key('x').Key('c');
  Simulate();
  EXPECT_EQ(StopLine(), "T > 50 keV");  // "E" did not stop the run
  EXPECT_EQ(lastKey, 'c');
  EXPECT_NE(sink.transcript.find(">> c\n"), std::string::npos);
  EXPECT_EQ(keys.remaining(), 0u);
}

TEST_F(RunTest, EStopsTheRunOnRequest) {
  keys.HoldPolls(40).Key('e');
  Simulate();
  EXPECT_EQ(StopLine(), "stop as request");
  EXPECT_EQ(state.stopCode, 4);
  EXPECT_EQ(state.stepInInterval, 41 % params.im);  // mid-interval: the row shows that step
}

TEST_F(RunTest, AtTheStoppingStepEOverridesTheConditionAndCDoesNotCancelIt) {
  const long steps = StepsOfAPlainRun();
  keys.HoldPolls(steps - 1).Key('c');  // waiting right after the last step
  Simulate();
  EXPECT_EQ(StopLine(), "T > 50 keV");
  EXPECT_NE(sink.transcript.find(">> c\n"), std::string::npos);

  FocusRun e;
  e.keys.HoldPolls(steps - 1).Key('e');
  e.Simulate();
  EXPECT_EQ(e.StopLine(), "stop as request");
}

TEST_F(RunTest, ExactlyFiveHundredRowsEndNormally) {
  const int rows = RowsOfAPlainRun();
  plots.sampleCount = static_cast<int16_t>(500 - rows);  // the run fills the store exactly
  EXPECT_EQ(Simulate(), RunEnd::kStopped);
  EXPECT_EQ(plots.sampleCount, 500);
  EXPECT_EQ(StopLine(), "T > 50 keV");
}

TEST_F(RunTest, TheFiveHundredAndFirstRowEndsTheProgram) {
  const int rows = RowsOfAPlainRun();
  params.Out = 2;
  plots.sampleCount = static_cast<int16_t>(501 - rows);  // the last row finds it full
  EXPECT_EQ(Simulate(), RunEnd::kSampleStoreFull);
  auto lines = Lines();
  EXPECT_EQ(lines.back(), "Too many points to save; try to increase IM.\a");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_TRUE(IsRow(lines[lines.size() - 3]));  // the row is still shown
  EXPECT_EQ(sink.bells, 1);
  EXPECT_EQ(PrinterRows() + 2, rows - 1);  // its printer copy is not: no summary either
  EXPECT_EQ(printer.bytes.find("Qrad(T1)"), std::string::npos);
}

TEST_F(RunTest, NoStepsWhenImIsBelowOneUntilTheStoreIsFull) {
  params.im = 0;
  EXPECT_EQ(Simulate(), RunEnd::kSampleStoreFull);
  EXPECT_EQ(Rows(), 501);
  EXPECT_EQ(state.time, params.t0);  // no step was taken
  EXPECT_EQ(plots.Te[1], plots.Te[500]);
  EXPECT_EQ(keys.polls(), 0);
}

TEST_F(RunTest, AnUndefinedStateStopsTheRunWithoutARowOfIt) {
  // A huge axial field blows the column apart at once: the radius leaves the finite
  // numbers within a few steps.
  params.Bz = 1e200;
  EXPECT_EQ(Simulate(), RunEnd::kStopped);
  EXPECT_EQ(state.stopCode, kStopUndefinedState);
  EXPECT_EQ(StopLine().substr(0, 28), "The state became undefined: ");
  EXPECT_EQ(sink.transcript.find("nan"), std::string::npos) << sink.transcript;
  EXPECT_EQ(sink.transcript.find("NaN"), std::string::npos);
  EXPECT_EQ(sink.transcript.find("Inf"), std::string::npos);
}

}  // namespace

}  // namespace micropinch
