#include "app/results_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/results_table.h"
#include "app/run_simulation.h"
#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "plots/result_series.h"
#include "support/memory_byte_sink.h"
#include "support/scripted_console.h"

namespace micropinch {

namespace {

// Keeps the state of every row, to hold the CSV against.
struct RowStates : TableRowObserver {
  // push_back copies the state, so the entry of row r keeps its values while the run moves on.
  void Row(const PinchState& state, double bennettRatio) override {
    states.push_back(state);
    bennett.push_back(bennettRatio);
  }
  std::vector<PinchState> states;
  std::vector<double> bennett;
};

// Sends every row to two observers.
struct BothObservers : TableRowObserver {
  // Both observers are held by reference and must outlive this object.
  BothObservers(TableRowObserver& a, TableRowObserver& b) : a(a), b(b) {}
  void Row(const PinchState& s, double bennettRatio) override {
    a.Row(s, bennettRatio);
    b.Row(s, bennettRatio);
  }
  // The run loop gets the accounts of `a` alone, so the observer whose energy accounts must be fed
  // goes first. With the two swapped, the accounts of the CSV would not be handed over.
  EnergyAccounts* energyAccounts() override { return a.energyAccounts(); }
  TableRowObserver& a;
  TableRowObserver& b;
};

// A whole run of a setup on a scripted console, rows seen by `observer` (or none).
struct TableRun : ScriptedConsole {
  // The state is derived and initialized before the run starts, from a copy of the parameters.
  // `out`, `channels` and `run` end with the constructor; what the tests read afterwards lives in
  // the members.
  explicit TableRun(PinchParameters p, TableRowObserver* observer) : params(p) {
    AllocatePlotSeries(plots);
    ComputeEscapeLogFactor(state);
    DeriveMixtureAndCircuit(params, state);
    InitializeState(params, state);
    TextStream out(&console);
    OutputChannels channels(params, out, &console, printer, resultsFile);
    channels.AttachScreen();
    RunContext run{params, state, console, out, channels, plots, 0, {}, observer};
    end = RunSimulation(run);
  }
  PinchParameters params;
  PinchState state;
  PlotSeries plots;
  MemoryByteSink printer;
  MemoryByteSink resultsFile;
  RunEnd end;
};

// Cuts at each separator and keeps empty parts: "a,b," gives "a", "b" and "". An empty text gives
// no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline yields nothing after a final separator, so the empty last part is added here. The
  // tests use it to see that the last line ends in LF.
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

// The number must fill the whole field: from_chars stops at the first character that does not
// belong, and `end` then falls short of the field's end. The check is an EXPECT because an ASSERT
// cannot stand in a function that returns a value.
double Read(const std::string& field) {
  double v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == field.data() + field.size()) << field;
  return v;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal, and unlike == it accepts a NaN with the
// same bits.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ResultsCsv, EveryRowReadsBackAsTheRunsValuesBitForBit) {
  for (const PinchParameters& setup :
       {DeuteriumFocusSetup(), IronVacuumSparkSetup(), TrappedIronSetup()}) {
    MemoryByteSink file("run.csv");
    ResultsCsv csv(file);
    std::string error;
    ASSERT_TRUE(csv.Begin(&error)) << error;
    RowStates rows;
    BothObservers both(csv, rows);
    TableRun run(setup, &both);
    ASSERT_TRUE(csv.Finish(&error)) << error;
    EXPECT_EQ(file.misuse, "");

    const std::vector<std::string> lines = Split(file.bytes, '\n');
    ASSERT_EQ(lines.back(), "");  // the last line ends
    // The two extra parts are the header and the empty one after the last LF: 3 rows give 5 parts.
    ASSERT_EQ(lines.size(), rows.states.size() + 2);
    ASSERT_EQ(lines[0], ResultsCsv::Header());
    EXPECT_EQ(csv.rows(), static_cast<int>(rows.states.size()));
    EXPECT_EQ(file.writes, csv.rows() + 1);  // the header, then one write per row
    const size_t columns = Split(lines[0], ',').size();
    EXPECT_EQ(columns, ResultsCsvColumns().size());
    for (size_t r = 0; r < rows.states.size(); ++r) {
      const PinchState& s = rows.states[r];
      const std::vector<std::string> f = Split(lines[r + 1], ',');
      ASSERT_EQ(f.size(), columns) << lines[r + 1];
      // Each pair holds a field by its place in the column order and the value computed with the
      // same operations as in WriteTableRow, since another way of scaling could differ in the last
      // bit. Places 1, 2 and 8, the stage and the two marks, are compared as text below.
      const double numbers[][2] = {
          {Read(f[0]), s.time * 1e6},
          {Read(f[3]), s.radius},
          {Read(f[4]), s.temperature},
          {Read(f[5]), s.electronDensity * 1e20},
          {Read(f[6]), s.linearIonDensity * 1e20},
          {Read(f[7]), s.current},
          {Read(f[9]), rows.bennett[r]},
          {Read(f[10]), -s.velocity},
          {Read(f[11]), s.opticalDepth},
          {Read(f[12]), s.Qcoul},
          {Read(f[13]), s.Qan},
          {Read(f[14]), s.Qmag},
          {Read(f[15]), s.Qouf},
          {Read(f[16]), s.Qrad},
      };
      for (const auto& [got, want] : numbers)
        EXPECT_TRUE(SameBits(got, want)) << "row " << r << ": " << got << " != " << want;
      EXPECT_EQ(f[1], s.stage == 0 ? "0" : "1");
      EXPECT_EQ(f[2], s.trappingMark == '+' ? "1" : "0") << s.trappingMark;
      // The std::string makes this a comparison of characters instead of pointers. The blank
      // before the sign belongs to the mark.
      EXPECT_EQ(f[8], std::string(s.anomalousMark) == " +" ? "1" : "0") << s.anomalousMark;
    }
  }
}

// The same setup runs once with no observer and once with the CSV, whose energy accounts the run
// loop then feeds. Transcript, samples and end state must not show the difference.
TEST(ResultsCsv, TheRunsTableIsTheSameWithOrWithoutIt) {
  TableRun plain(TrappedIronSetup(), nullptr);
  MemoryByteSink file;
  ResultsCsv csv(file);
  std::string error;
  ASSERT_TRUE(csv.Begin(&error));
  TableRun recorded(TrappedIronSetup(), &csv);
  EXPECT_EQ(recorded.sink.transcript, plain.sink.transcript);
  EXPECT_GT(csv.rows(), 100);
  // The energy accounts read every step and change none: the same samples and end state.
  EXPECT_NE(csv.energy().largestClosure, 0.0);
  EXPECT_EQ(recorded.plots.sampleCount, plain.plots.sampleCount);
  EXPECT_EQ(recorded.plots.Radius, plain.plots.Radius);
  EXPECT_EQ(recorded.plots.Te, plain.plots.Te);
  EXPECT_EQ(recorded.plots.Qmag, plain.plots.Qmag);
  EXPECT_EQ(recorded.plots.nedtInterval, plain.plots.nedtInterval);
  for (const auto& [with, without] :
       {std::pair{recorded.state.time, plain.state.time},
        {recorded.state.energy, plain.state.energy},
        {recorded.state.current, plain.state.current},
        {recorded.state.capacitorVoltage, plain.state.capacitorVoltage},
        {recorded.state.inductance, plain.state.inductance},
        {recorded.state.shellRadius, plain.state.shellRadius},
        {recorded.state.radEnergy1, plain.state.radEnergy1},
        {recorded.state.neTau2, plain.state.neTau2}})
    EXPECT_TRUE(SameBits(with, without)) << with << " != " << without;
}

TEST(ResultsCsv, AFailedWriteIsKeptAndNothingFollowsIt) {
  MemoryByteSink file;
  ResultsCsv csv(file);
  std::string error;
  ASSERT_TRUE(csv.Begin(&error));
  PinchState s;
  s.anomalousMark = " +";
  csv.Row(s, 1);
  file.failWrite = true;
  csv.Row(s, 1);
  // The device works again for the third row, so it is the kept failure that holds that row back.
  file.failWrite = false;
  csv.Row(s, 1);
  EXPECT_EQ(file.writes, 3);  // the header, a row, the failed row; none after it
  EXPECT_EQ(csv.rows(), 1);
  EXPECT_FALSE(csv.Finish(&error));
  EXPECT_EQ(error, "device full");
  // The file is closed once even though a write failed.
  EXPECT_EQ(file.closes, 1);
  EXPECT_EQ(file.misuse, "");
}

TEST(ResultsCsv, AFileThatCannotBeMadeSaysWhy) {
  MemoryByteSink file;
  file.failOpen = true;
  ResultsCsv csv(file);
  std::string error;
  EXPECT_FALSE(csv.Begin(&error));
  EXPECT_EQ(error, "device not ready");
  PinchState s;
  // A row after a failed Begin must not reach the file.
  csv.Row(s, 1);
  EXPECT_EQ(file.writes, 0);
}

// The value of the named column in every data line of a CSV text.
std::vector<double> Column(const std::string& csv, const std::string& name) {
  const std::vector<std::string> lines = Split(csv, '\n');
  const std::vector<std::string> names = Split(lines.at(0), ',');
  // An unknown name gives names.size(), which the check below reports; the loop condition then
  // skips the rows and the result is empty.
  const size_t at =
      static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  EXPECT_LT(at, names.size()) << name;
  std::vector<double> values;
  // The bound leaves out the empty part after the last LF: "h\n1\n2\n" splits into 4 parts, and r
  // runs over 1 and 2.
  for (size_t r = 1; r + 1 < lines.size() && at < names.size(); ++r)
    values.push_back(Read(Split(lines[r], ',').at(at)));
  return values;
}

// Pictures 9 to 11 rebuilt from the table: C/A, beta, the row's and the cumulated ne*tau
// are the plot series themselves, bit for bit.
TEST(ResultsCsv, ThePicturesNeTauAndCoronaSeriesAreColumnsBitForBit) {
  for (const PinchParameters& setup : {DeuteriumFocusSetup(), TrappedIronSetup()}) {
    MemoryByteSink file;
    ResultsCsv csv(file);
    std::string error;
    ASSERT_TRUE(csv.Begin(&error));
    TableRun run(setup, &csv);
    ASSERT_TRUE(csv.Finish(&error));
    // Works on the samples the run has stored, so it comes after the run and before the
    // comparison.
    DeriveResultSeries(run.plots);
    const int n = run.plots.sampleCount;
    ASSERT_GT(n, 2);
    const struct {
      const char* column;
      const std::vector<double>& series;
    } pairs[] = {{"C_over_A", run.plots.Ca},
                 {"beta", run.plots.beta},
                 {"netau_interval_s_per_cm3", run.plots.nedtInterval},
                 {"netau_cumulated_s_per_cm3", run.plots.nedt}};
    for (const auto& [name, series] : pairs) {
      const std::vector<double> values = Column(file.bytes, name);
      ASSERT_EQ(values.size(), static_cast<size_t>(n)) << name;
      // The plot series count their samples from 1 and the CSV values from 0, so values[0] belongs
      // to series[1].
      for (int i = 1; i <= n; ++i) {
        EXPECT_TRUE(SameBits(values[static_cast<size_t>(i - 1)], series[static_cast<size_t>(i)]))
            << name << " row " << i << ": " << values[static_cast<size_t>(i - 1)]
            << " != " << series[static_cast<size_t>(i)];
      }
    }
  }
}

// The marks as numbers that numpy reads: 1 for "+", 0 for everything else, the blank of a
// mixture without line radiation and the missing mark before the first step included.
TEST(ResultsCsv, MarksAreOneOrZero) {
  const struct {
    char trapping;
    const char* anomalous;
    const char* want;  // trapping,anomalous
  } cases[] = {
      {'+', " +", "1,1"},
      {'-', " -", "0,0"},
      {' ', " +", "0,1"},
      {'\0', "", "0,0"},
  };
  for (const auto& c : cases) {
    MemoryByteSink file;
    ResultsCsv csv(file);
    std::string error;
    ASSERT_TRUE(csv.Begin(&error));
    PinchState s;
    s.trappingMark = c.trapping;
    s.anomalousMark = c.anomalous;
    csv.Row(s, 0);
    const std::vector<double> trapping = Column(file.bytes, "trapping");
    const std::vector<double> anomalous = Column(file.bytes, "anomalous");
    ASSERT_EQ(trapping.size(), 1u);
    ASSERT_EQ(anomalous.size(), 1u);
    // Joins both columns into one text, so 0.0 and 1.0 become "0,1" and one comparison covers the
    // pair.
    EXPECT_EQ(std::to_string(static_cast<int>(trapping[0])) + "," +
                  std::to_string(static_cast<int>(anomalous[0])),
              c.want)
        << "mark '" << c.trapping << "' and \"" << c.anomalous << "\"";
  }
}

// Each component's own mark: the trapping column keeps the mark of the component
// evaluated last.
TEST(ResultsCsv, TheTrappingOfEachComponent) {
  const struct {
    char shown, first, second;
    const char* want;  // trapping,trapping_1,trapping_2
  } cases[] = {
      {' ', '+', ' ', "0,1,0"},  {'+', ' ', '+', "1,0,1"},    {'-', '+', '-', "0,1,0"},
      {'+', '+', '\0', "1,1,0"}, {'\0', '\0', '\0', "0,0,0"},
  };
  for (const auto& c : cases) {
    MemoryByteSink file;
    ResultsCsv csv(file);
    std::string error;
    ASSERT_TRUE(csv.Begin(&error));
    PinchState s;
    s.trappingMark = c.shown;
    s.componentTrappingMarks[0] = c.first;
    s.componentTrappingMarks[1] = c.second;
    csv.Row(s, 0);
    std::string got;
    for (const char* name : {"trapping", "trapping_1", "trapping_2"}) {
      if (!got.empty()) got += ',';
      got += std::to_string(static_cast<int>(Column(file.bytes, name).at(0)));
    }
    EXPECT_EQ(got, c.want) << "marks '" << c.shown << "' '" << c.first << "' '" << c.second << "'";
  }
  // The new columns follow energy_closure: the others keep their places.
  const std::vector<std::string> names = Split(ResultsCsvHeader(), ',');
  const size_t closure = std::find(names.begin(), names.end(), "energy_closure") - names.begin();
  ASSERT_LT(closure + 2, names.size());
  EXPECT_EQ(names[2], "trapping");
  EXPECT_EQ(names[closure + 1], "trapping_1");
  EXPECT_EQ(names[closure + 2], "trapping_2");
}

// Iron trapped in a deuterium mixture, iron second and then first: the run is the same,
// and the iron lines' trapping shows in iron's own column either way, while the trapping
// column, which shows the deuterium's blank once deuterium comes last, loses it.
TEST(ResultsCsv, TheTrappedComponentIsSeenInEitherOrder) {
  auto columns = [](const PinchParameters& setup) {
    MemoryByteSink file;
    ResultsCsv csv(file);
    std::string error;
    EXPECT_TRUE(csv.Begin(&error));
    TableRun run(setup, &csv);
    EXPECT_TRUE(csv.Finish(&error));
    std::vector<std::vector<double>> marks;
    for (const char* name : {"trapping", "trapping_1", "trapping_2", "radius_cm"})
      marks.push_back(Column(file.bytes, name));
    return marks;
  };
  const PinchParameters ironSecond = TrappedIronSetup();
  PinchParameters ironFirst = ironSecond;
  std::swap(ironFirst.Z1nuc, ironFirst.Z2nuc);
  std::swap(ironFirst.A1, ironFirst.A2);
  std::swap(ironFirst.mb1, ironFirst.mb2);
  const auto second = columns(ironSecond);
  const auto first = columns(ironFirst);
  ASSERT_EQ(first[3], second[3]) << "the radii differ: not the same run";
  const std::vector<double> none(second[0].size(), 0.0);
  EXPECT_GT(std::count(second[0].begin(), second[0].end(), 1.0), 10);
  EXPECT_EQ(second[2], second[0]);  // iron last: its mark is the one shown
  EXPECT_EQ(second[1], none);       // deuterium has no lines
  EXPECT_EQ(first[1], second[0]);   // iron first: its own column has its trapping
  EXPECT_EQ(first[2], none);
  EXPECT_EQ(first[0], none);  // the blank of the deuterium evaluated last
}

// The heat of the bank's resistance is a column after energy_closure, 0 in every row
// of a bank without one; with R0 = 8 mOhm it grows from row to row and the closure,
// which counts it, stays small.
TEST(ResultsCsv, TheResistiveLossFollowsTheEnergyClosure) {
  const std::vector<std::string> names = Split(ResultsCsvHeader(), ',');
  const size_t closure = std::find(names.begin(), names.end(), "energy_closure") - names.begin();
  const size_t lossColumn =
      std::find(names.begin(), names.end(), "resistive_loss_J") - names.begin();
  ASSERT_LT(lossColumn, names.size());
  EXPECT_GT(lossColumn, closure);
  for (double r0 : {0.0, 8.0}) {
    PinchParameters setup = DeuteriumFocusSetup();
    setup.R0 = r0;
    MemoryByteSink file("run.csv");
    ResultsCsv csv(file);
    std::string error;
    ASSERT_TRUE(csv.Begin(&error)) << error;
    TableRun run(setup, &csv);
    ASSERT_TRUE(csv.Finish(&error)) << error;
    const std::vector<std::string> lines = Split(file.bytes, '\n');
    ASSERT_GT(lines.size(), 3u);
    double last = 0;
    for (size_t r = 1; r + 1 < lines.size(); ++r) {
      const std::vector<std::string> f = Split(lines[r], ',');
      const double loss = Read(f[lossColumn]);
      if (r0 == 0) {
        EXPECT_EQ(f[lossColumn], "0") << "row " << r;
      } else {
        EXPECT_GT(loss, last) << "row " << r;
      }
      EXPECT_LT(std::abs(Read(f[closure])), 2e-3) << "row " << r;
      last = loss;
    }
    EXPECT_TRUE(SameBits(last, csv.lastBalance().resistiveLoss));
  }
}

// The header is the table of columns, each name once: a
// script finds each column by its name.
TEST(ResultsCsv, HeaderIsTheColumnTable) {
  const std::vector<std::string> names = Split(ResultsCsvHeader(), ',');
  ASSERT_EQ(names.size(), ResultsCsvColumns().size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], ResultsCsvColumns()[i].name);
    EXPECT_EQ(std::count(names.begin(), names.end(), names[i]), 1) << names[i];
  }
}

}  // namespace

}  // namespace micropinch
