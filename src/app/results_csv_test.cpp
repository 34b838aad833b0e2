#include "app/results_csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/results_table.h"
#include "app/run_simulation.h"
#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "support/memory_byte_sink.h"
#include "support/scripted_console.h"

namespace micropinch {

namespace {

// Keeps the state of every row, to hold the CSV against.
struct RowStates : TableRowObserver {
  void Row(const PinchState& state, double bennettRatio) override {
    states.push_back(state);
    bennett.push_back(bennettRatio);
  }
  std::vector<PinchState> states;
  std::vector<double> bennett;
};

// Sends every row to two observers.
struct BothObservers : TableRowObserver {
  BothObservers(TableRowObserver& a, TableRowObserver& b) : a(a), b(b) {}
  void Row(const PinchState& s, double bennettRatio) override {
    a.Row(s, bennettRatio);
    b.Row(s, bennettRatio);
  }
  TableRowObserver& a;
  TableRowObserver& b;
};

// A whole run of a setup on a scripted console, rows seen by `observer` (or none).
struct TableRun : ScriptedConsole {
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

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

double Read(const std::string& field) {
  double v = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == field.data() + field.size()) << field;
  return v;
}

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
    ASSERT_EQ(lines.size(), rows.states.size() + 2);
    ASSERT_EQ(lines[0], ResultsCsv::Header());
    EXPECT_EQ(csv.rows(), static_cast<int>(rows.states.size()));
    EXPECT_EQ(file.writes, csv.rows() + 1);  // the header, then one write per row
    const size_t columns = Split(lines[0], ',').size();
    EXPECT_EQ(columns, 17u);
    for (size_t r = 0; r < rows.states.size(); ++r) {
      const PinchState& s = rows.states[r];
      const std::vector<std::string> f = Split(lines[r + 1], ',');
      ASSERT_EQ(f.size(), columns) << lines[r + 1];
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
      EXPECT_EQ(f[2], std::string(1, s.trappingMark));
      EXPECT_EQ(" " + f[8], s.anomalousMark);
    }
  }
}

TEST(ResultsCsv, TheRunsTableIsTheSameWithOrWithoutIt) {
  TableRun plain(TrappedIronSetup(), nullptr);
  MemoryByteSink file;
  ResultsCsv csv(file);
  std::string error;
  ASSERT_TRUE(csv.Begin(&error));
  TableRun recorded(TrappedIronSetup(), &csv);
  EXPECT_EQ(recorded.sink.transcript, plain.sink.transcript);
  EXPECT_GT(csv.rows(), 100);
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
  file.failWrite = false;
  csv.Row(s, 1);
  EXPECT_EQ(file.writes, 3);  // the header, a row, the failed row; none after it
  EXPECT_EQ(csv.rows(), 1);
  EXPECT_FALSE(csv.Finish(&error));
  EXPECT_EQ(error, "device full");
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
  csv.Row(s, 1);
  EXPECT_EQ(file.writes, 0);
}

TEST(ResultsCsv, ARowBeforeTheFirstStepHasNoMarks) {
  MemoryByteSink file;
  ResultsCsv csv(file);
  std::string error;
  ASSERT_TRUE(csv.Begin(&error));
  PinchState s;  // im <= 0 writes such rows: no step, no marks
  s.time = 1.5e-6;
  csv.Row(s, 0);
  EXPECT_EQ(file.bytes.substr(file.bytes.find('\n') + 1), "1.5,0,,0,0,0,0,0,,0,-0,0,0,0,0,0,0\n");
}

}  // namespace

}  // namespace micropinch
