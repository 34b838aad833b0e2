/*
 * Checks the JSON record at three levels: the text from RunRecordJson for hand-made states, the
 * stop reasons from DescribeRunEnd, and the files that RunRecord leaves on disk. The text is
 * parsed back and compared with the numbers that went in, mostly for exact equality, which works
 * because doubles are written so that they read back unchanged. One test rebuilds a setup from its
 * record, and another drives a whole simulation and compares the record with the CSV's last row.
 * Files go into temporary directories, so the tests share no state.
 */
#include "app/run_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "params/defaults_file.h"
#include "params/parameter_items.h"
#include "params/parameter_listing.h"
#include "support/memory_byte_sink.h"
#include "support/scripted_console.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

using nlohmann::json;

// Prepares a state from the parameters with the model's own calls, in this order, so that omega,
// currentMax and the densities belong to `p` and the derived values can be computed.
PinchState Derived(const PinchParameters& p) {
  PinchState s;
  ComputeEscapeLogFactor(s);
  DeriveMixtureAndCircuit(p, s);
  InitializeState(p, s);
  return s;
}

TEST(RunRecord, InputsDerivedValuesStopAndSummary) {
  PinchParameters p = IronVacuumSparkSetup();
  p.t0 = 0.5e-6;
  PinchState s = Derived(p);
  // The six window values all differ, so swapped windows or fields would show; the negative
  // energies must pass through with their sign.
  s.radEnergy1 = -0.125;
  s.windowTime1 = 3e-9;
  s.neTau1 = 1.5e10;
  s.radEnergy2 = -0.25;
  s.windowTime2 = 4e-9;
  s.neTau2 = 2.5e10;
  RunInputs inputs{"examples/iron/setup41.pz", {"U=25", "t0=0.5"}};
  // Parsing into plain json, which sorts its keys, makes the comparisons below independent of the
  // order in which the record writes them.
  const json j = json::parse(RunRecordJson(inputs, "run.csv", p, s, {3, "T > 50 keV"}, 29));

  EXPECT_EQ(j["program"], "micropinch");
  EXPECT_EQ(j["version"], MICROPINCH_VERSION);
  EXPECT_EQ(j["setup"], "examples/iron/setup41.pz");
  EXPECT_EQ(j["overrides"], json({"U=25", "t0=0.5"}));
  EXPECT_EQ(j["csv"], "run.csv");
  // Every item that stores something, in menu order, with its unit and value.
  const json& params = j["parameters"];
  // This must be an ASSERT, because the loop below indexes `params` without looking at its size.
  // No extension item is set here, so the menu's storing items are the whole list.
  ASSERT_EQ(params.size(), 25u);
  size_t n = 0;
  for (const auto& page : kMenuItems) {
    for (const ParameterItem& item : page) {
      if (item.store == ItemStore::kNothing) continue;
      EXPECT_EQ(params[n]["name"], item.name);
      EXPECT_EQ(params[n]["unit"], item.unit);
      ++n;
    }
  }
  // A name that is not found gives a null value, on which get<double>() throws, so a missing item
  // cannot pass as 0.
  auto value = [&](const char* name) {
    for (const json& item : params)
      if (item["name"] == name) return item["value"];
    return json();
  };
  EXPECT_EQ(value("ksi2").get<double>(), 0.01);
  EXPECT_EQ(value("Z2nuc").get<double>(), 26);
  // A value written as a double, such as 1.0, would parse as a float and fail here.
  EXPECT_TRUE(value("mb2").is_number_integer());
  EXPECT_EQ(value("im").get<int>(), 10);
  EXPECT_EQ(value("t0").get<double>(), 0.5);  // in us, as the menu takes it

  // The expression is the same as in RunRecordJson, so both sides round alike and can be compared
  // exactly.
  EXPECT_EQ(j["derived"]["quarter_period_us"].get<double>(), 1570796.3267948965 / s.omega);
  EXPECT_EQ(j["derived"]["peak_current_A"].get<double>(), s.currentMax);  // A, as the CSV
  EXPECT_EQ(j["derived"]["total_Ni_per_cm"].get<double>(), TotalLinearDensity(p, s));
  EXPECT_EQ(j["stop"], json({{"code", 3}, {"reason", "T > 50 keV"}}));
  EXPECT_EQ(j["rows"], 29);
  ASSERT_EQ(j["summary"].size(), 2u);
  // The time is written as the product 3e-9 * 1e6 and not as 0.003, since the two may differ in
  // the last bit.
  EXPECT_EQ(j["summary"][0], json({{"window", 1},
                                   {"T_low_eV", 200.0},
                                   {"T_up_eV", 500.0},
                                   {"radiated_energy_J", -0.125},
                                   {"time_us", 3e-9 * 1e6},
                                   {"netau_s_per_cm3", 1.5e10}}));
  EXPECT_EQ(j["summary"][1]["netau_s_per_cm3"].get<double>(), 2.5e10);
}

TEST(RunRecord, ValuesTheListingCannotShowAreNull) {
  PinchParameters p = DeuteriumFocusSetup();
  PinchState s;  // omega 0: no circuit values
  // A zero Rdist makes the total density undefined, independently of the circuit values that omega
  // 0 rules out.
  p.Rdist = 0;
  const json j = json::parse(RunRecordJson({}, "x.csv", p, s, {1, "CUR < 0"}, 0));
  EXPECT_TRUE(j["setup"].is_null());  // the menu gave the values
  EXPECT_TRUE(j["derived"]["quarter_period_us"].is_null());
  EXPECT_TRUE(j["derived"]["peak_current_A"].is_null());
  EXPECT_TRUE(j["energy"].is_null());  // no row, no balance
  EXPECT_TRUE(j["derived"]["total_Ni_per_cm"].is_null());
}

// The bytes of the setup file of `p`.
std::string SetupBytes(const PinchParameters& p, const TempDirectory& dir) {
  // Each call overwrites the same file, which does no harm because the bytes are read back before
  // the next call.
  const std::string path = (dir.path / "setup41.pz").string();
  std::string error;
  EXPECT_TRUE(SaveDefaults(path, p, &error)) << error;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(RunRecord, TheParametersAndTheSecondsOfT0RebuildTheSetup) {
  TempDirectory dir("run-record");
  // 9.8e-6 s: its value in us, 9.799999999999999, stores as another double; the others
  // are t0s that the menu gives.
  for (const double t0 : {9.8e-6, 0.5e-6, 1e-7 / 3, 0.0, 2.5e-300}) {
    // The list also takes in a zero, which must still be written as a float, and a tiny 2.5e-300
    // to try the far end of the exponent range.
    PinchParameters p = IronVacuumSparkSetup();
    p.t0 = t0;
    const json j = json::parse(RunRecordJson({}, "run.csv", p, Derived(p), {4, "ended"}, 1));
    ASSERT_TRUE(j["t0_s"].is_number_float()) << t0;
    EXPECT_EQ(j["t0_s"].get<double>(), t0);
    // The menu's values of every item, t0 from its seconds (records 19 and 20 are no
    // parameters: they stay the file's).
    PinchParameters rebuilt = DeuteriumFocusSetup();
    rebuilt.reserved19 = p.reserved19;
    rebuilt.reserved20 = p.reserved20;
    for (const json& item : j["parameters"]) {
      std::string problem;
      ASSERT_TRUE(StoreItem(rebuilt, *FindParameterItem(item["name"].get<std::string>()),
                            item["value"].get<double>(), &problem))
          << problem;
    }
    // Confirms that this t0 really needs t0_s. If the value in us gave it back as well, the case
    // would no longer test anything.
    if (t0 == 9.8e-6) {
      EXPECT_NE(rebuilt.t0, t0) << "the value in us alone gives the t0 back";
    }
    // This has to follow the loop, which has just stored t0 from its value in us.
    rebuilt.t0 = j["t0_s"].get<double>();
    EXPECT_EQ(SetupBytes(rebuilt, dir), SetupBytes(p, dir)) << t0;
  }
}

TEST(RunRecord, HowARunEnded) {
  struct Case {
    int16_t stopCode;
    RunEnd end;
    int code;
    const char* reason;
  };
  // The text about the radius is passed in for every case but may appear only for the undefined
  // state. The last case has stop code 0, so its 6 can come only from the RunEnd.
  const Case cases[] = {
      {1, RunEnd::kStopped, 1, "CUR < 0"},
      {2, RunEnd::kStopped, 2, "R < 1e-5 cm"},
      {3, RunEnd::kStopped, 3, "T > 50 keV"},
      {4, RunEnd::kStopped, 4, "stop as request"},
      {kStopUndefinedState, RunEnd::kStopped, 5, "The state became undefined: radius is odd"},
      {0, RunEnd::kSampleStoreFull, 6, "Too many points to save; try to increase IM."},
  };
  for (const Case& c : cases) {
    PinchState s;
    s.stopCode = c.stopCode;
    const RunStop stop = DescribeRunEnd(s, c.end, "radius is odd");
    EXPECT_EQ(stop.code, c.code);
    EXPECT_EQ(stop.reason, c.reason);
  }
}

TEST(RunRecord, BeginRemovesTheRecordOfAnEarlierRunAndFinishWritesBoth) {
  TempDirectory dir("record");
  const std::string csv = dir.File("run.csv");
  // The planted record says 99 rows, so the 1 read after Finish can come only from the new run.
  WriteWholeFile(csv + ".json", "{\"rows\": 99}\n");
  RunRecord record(csv);
  std::string error;
  ASSERT_TRUE(record.Begin(&error)) << error;
  EXPECT_FALSE(std::filesystem::exists(csv + ".json"));
  PinchParameters p = DeuteriumFocusSetup();
  PinchState s = Derived(p);
  s.anomalousMark = " -";
  record.rows().Row(s, 2.0);
  ASSERT_TRUE(record.Finish({}, p, s, {3, "T > 50 keV"}, &error)) << error;
  EXPECT_EQ(json::parse(ReadWholeFile(csv + ".json"))["rows"], 1);
  const std::string table = ReadWholeFile(csv);
  // Two line ends: one for the header and one for the single row.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2);
}

// A whole run into a record: the JSON's energy is the CSV's last row, and its largest
// closure, over every step, is at least that of every row.
TEST(RunRecord, TheEnergyOfTheLastRowAndTheLargestClosureOfTheRun) {
  TempDirectory dir("record");
  const std::string csv = dir.File("run.csv");
  RunRecord record(csv);
  std::string error;
  ASSERT_TRUE(record.Begin(&error)) << error;
  PinchParameters p = IronVacuumSparkSetup();
  PinchState s = Derived(p);
  PlotSeries plots;
  AllocatePlotSeries(plots);
  ScriptedConsole console;
  MemoryByteSink printer;
  MemoryByteSink resultsFile;
  TextStream out(&console.console);
  OutputChannels channels(p, out, &console.console, printer, resultsFile);
  channels.AttachScreen();
  // The observer at the end makes RunSimulation hand over rows and, if it offers energy accounts,
  // update them after every step.
  RunContext run{p, s, console.console, out, channels, plots, 0, {}, &record.rows()};
  ASSERT_EQ(RunSimulation(run), RunEnd::kStopped);
  ASSERT_TRUE(record.Finish({}, p, s, {s.stopCode, StopMessage(s.stopCode)}, &error)) << error;

  const json energy = json::parse(ReadWholeFile(csv + ".json"))["energy"];
  std::istringstream table(ReadWholeFile(csv));
  std::string header, line, last;
  std::getline(table, header);
  double largestRow = 0;
  // Returns the field at a position counted from 0: for "a,b,c" and 1 it reads twice and returns
  // "b". It splits at every comma and knows no quoting.
  const auto field = [](const std::string& text, size_t at) {
    std::istringstream in(text);
    std::string f;
    for (size_t i = 0; i <= at; ++i) std::getline(in, f, ',');
    return f;
  };
  std::vector<std::string> names;
  for (size_t i = 0; !field(header, i).empty() && i < 100; ++i) names.push_back(field(header, i));
  const size_t closureAt =
      static_cast<size_t>(std::find(names.begin(), names.end(), "energy_closure") - names.begin());
  // find gives the end when the column is missing, and the position would then equal the size and
  // point past the names.
  ASSERT_LT(closureAt, names.size());
  // `last` ends up holding the final row, the one whose balance the record must repeat.
  while (std::getline(table, line)) {
    largestRow = std::fmax(largestRow, std::fabs(std::stod(field(line, closureAt))));
    last = line;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // The closure is the one energy column with another name in the record. Columns without "_J",
    // such as the time, have no counterpart there and are passed over.
    if (name == "energy_closure") {
      EXPECT_EQ(energy["final_closure"].get<double>(), std::stod(field(last, i)));
    } else if (name.find("_J") != std::string::npos) {
      ASSERT_TRUE(energy.contains(name)) << name;
      EXPECT_EQ(energy[name].get<double>(), std::stod(field(last, i))) << name;
    }
  }
  // Rows come once per interval but the accounts see every step, so the largest closure may lie
  // between two rows and exceed them all.
  EXPECT_GE(std::fabs(energy["largest_closure"].get<double>()), largestRow);
  // Keeps the comparison above from passing merely because every closure in the table is zero.
  EXPECT_GT(largestRow, 0);
  EXPECT_LE(energy["largest_closure_time_us"].get<double>(), s.time * 1e6);
  // The start energy is taken before the first step and the bank energy at the last row, after the
  // bank has fed the discharge.
  EXPECT_GT(energy["start_energy_J"].get<double>(), energy["bank_energy_J"].get<double>());
}

TEST(RunRecord, AFileThatCannotBeWrittenIsNamed) {
  TempDirectory dir("record");
  RunRecord record(dir.File("no-such-folder/run.csv"));
  std::string error;
  EXPECT_FALSE(record.Begin(&error));
  EXPECT_EQ(error, "cannot write the table " + dir.File("no-such-folder/run.csv") +
                       ": No such file or directory");
  // The table is written but its record is not: a folder that is not empty has the
  // record's name.
  const std::string csv = dir.File("run.csv");
  // Begin removes only a regular file, so it leaves this folder alone and succeeds; the failure
  // must come from Finish, once the table is complete.
  std::filesystem::create_directory(csv + ".json");
  std::filesystem::create_directory(csv + ".json/x");
  RunRecord blocked(csv);
  ASSERT_TRUE(blocked.Begin(&error)) << error;
  PinchParameters p = DeuteriumFocusSetup();
  EXPECT_FALSE(blocked.Finish({}, p, Derived(p), {3, "T > 50 keV"}, &error));
  // rfind from position 0 tests for a prefix; the reason after it is the system's and is left
  // open.
  EXPECT_EQ(error.rfind("cannot write the record " + csv + ".json: ", 0), 0u) << error;
}

}  // namespace

}  // namespace micropinch
