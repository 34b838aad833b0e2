#include "app/run_simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/results_table.h"
#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "params/defaults_file.h"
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

// A printer that failed during the run is named again after the run's last words, where
// the user still sees it, and its job is ended with the run.
TEST_F(RunTest, AFailureOfThePrinterIsRepeatedAfterTheLastWordsOfTheRun) {
  struct Case {
    const char* name;
    int16_t im;
    const char* lastWords;  // what the run wrote last before the repetition
  };
  const Case cases[] = {
      {"a stop", 10, "Qrad(T2)="},
      {"a full plot store", 0, "Too many points to save; try to increase IM.\a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FocusRun run;
    run.params.Out = 2;
    run.params.im = c.im;
    run.printer.failWrite = true;
    run.printer.writeFailure = "out of paper";
    run.Simulate();
    auto lines = run.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "micropinch: cannot print on memory: out of paper");
    EXPECT_EQ(lines[lines.size() - 2].substr(0, std::string(c.lastWords).size()), c.lastWords);
    EXPECT_EQ(run.printer.finishes, 1);
    EXPECT_EQ(run.resultsFile.finishes, 1);
  }
}

// An example setup from examples/NAME/setup41.pz with one value changed.
struct ExampleChange {
  const char* example;
  const char* change;
  void (*apply)(PinchParameters&);
};

void PrintTo(const ExampleChange& c, std::ostream* os) {
  *os << c.example << " with " << c.change;
}

class NonFiniteRows : public testing::TestWithParam<ExampleChange> {};

// Setups whose numbers leave the range of doubles during the run, run without the
// validation the program puts before it: no row on the screen or in the results file,
// and no summary, shows a value that is not a finite number; the run stops with a
// message that names the undefined quantity.
TEST_P(NonFiniteRows, AreNeverPrinted) {
  const ExampleChange& c = GetParam();
  FocusRun t;
  const std::string file =
      std::string(MICROPINCH_SOURCE_DIR) + "/examples/" + c.example + "/setup41.pz";
  ASSERT_EQ(LoadDefaults(file, t.params).recordsRead, kDefaultsRecords) << file;
  c.apply(t.params);
  t.params.Out = 3;
  EXPECT_EQ(t.Simulate(), RunEnd::kStopped);
  const std::string file_text = t.resultsFile.bytes;
  // The number formats write a value that is not finite as "Inf", "-Inf" or "NaN".
  for (const char* word : {"Inf", "NaN"}) {
    EXPECT_EQ(t.sink.transcript.find(word), std::string::npos) << word << "\n" << t.sink.transcript;
    EXPECT_EQ(file_text.find(word), std::string::npos) << word << "\n" << file_text;
  }
  EXPECT_EQ(t.state.stopCode, kStopUndefinedState);
  EXPECT_EQ(t.StopLine().rfind("The state became undefined: ", 0), 0u) << t.StopLine();
}

INSTANTIATE_TEST_SUITE_P(
    Examples, NonFiniteRows,
    testing::Values(
        // The shell's edge lies 170 fall-off radii out: a density of 1e-56 cm^-3 whose
        // Ohmic heating splits into -Inf and Inf.
        ExampleChange{"deuterium-focus", "Rdist = 0.003",
                      [](PinchParameters& p) { p.Rdist = 0.003; }},
        // A capacity of 1e-300 uF drives the current to 1e299 A, and dB = I^2 ... to Inf.
        ExampleChange{"neon-focus", "C = 1e-300", [](PinchParameters& p) { p.C = 1e-300; }},
        // Electrodes 1e-300 cm apart drain the column until dB is 0/0.
        ExampleChange{"iron-radiative-collapse", "H = 1e-300",
                      [](PinchParameters& p) { p.H = 1e-300; }}));

// Random setups, seeded: devices within the usual ranges, a third of them with one
// value thrown out over the whole range of doubles. A refusal names the parameter it
// blames; a set that is let through runs without printing a value that is not finite,
// on the screen, in the results file or in the summary.
TEST(RandomSetups, RunWithFiniteRowsOrAreRefusedWithTheirParameterNamed) {
  std::mt19937_64 random(20240515);
  const auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const auto decades = [&](double low, double high) {
    return std::pow(10.0, uniform(std::log10(low), std::log10(high)));
  };
  const double charges[] = {2, 6, 10, 13, 18, 22, 26, 29, 36, 54};
  int refused = 0, ran = 0, undefined = 0;
  for (int i = 0; i < 1000; ++i) {
    FocusRun t;
    PinchParameters& p = t.params;
    p.Z2nuc = charges[random() % 10], p.A2 = 2.2 * p.Z2nuc, p.mb2 = 1;
    p.ksi1 = uniform(0, 1), p.ksi2 = 1 - p.ksi1;
    p.P = decades(0.01, 1000), p.H = decades(0.05, 10), p.R = decades(0.01, 5);
    p.U = decades(1, 500), p.L = decades(1, 1000), p.C = decades(0.1, 1000);
    p.ALF = decades(0.3, 10), p.im = static_cast<int16_t>(1 + random() % 50);
    p.Bz = random() % 2 ? 0 : decades(1, 1e5);
    p.Rdist = decades(0.01, 10), p.Rs = random() % 3 ? uniform(0, p.R) : 0;
    p.t0 = random() % 2 ? 0 : uniform(0, 1.6 * std::sqrt(p.L * 1e-9 * p.C * 1e-6));
    p.Out = 3;
    if (random() % 3 == 0) {
      double* const reals[] = {&p.Z1nuc, &p.A1, &p.ksi1,  &p.Z2nuc, &p.A2, &p.ksi2,
                               &p.P,     &p.H,  &p.R,     &p.U,     &p.L,  &p.C,
                               &p.ALF,   &p.Bz, &p.Rdist, &p.Rs,    &p.t0};
      *reals[random() % 17] = (random() % 4 ? 1 : -1) * std::pow(10.0, uniform(-323, 308));
    }
    SCOPED_TRACE(testing::Message() << "setup " << i);
    const auto problems = ValidateParameters(p);
    if (!problems.empty()) {
      ++refused;
      for (const ParameterProblem& problem : problems) {
        EXPECT_NE(problem.parameter, "") << problem.message;
        EXPECT_EQ(problem.message.rfind(problem.parameter + " = ", 0), 0u) << problem.message;
      }
      continue;
    }
    ++ran;
    t.Simulate();
    if (t.state.stopCode == kStopUndefinedState) ++undefined;
    for (const char* word : {"Inf", "NaN"}) {
      EXPECT_EQ(t.sink.transcript.find(word), std::string::npos) << word;
      EXPECT_EQ(t.resultsFile.bytes.find(word), std::string::npos) << word;
    }
  }
  // Both sides of the property are reached.
  EXPECT_GT(refused, 100);
  EXPECT_GT(ran, 400);
  EXPECT_GT(undefined, 0);
}

}  // namespace

}  // namespace micropinch
