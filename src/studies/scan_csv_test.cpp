/*
 * Pins the exact text of the scan's header and lines, and the words with which the checker refuses
 * other spellings. Lines are made by FormatScanLine from outcomes filled in by hand, so no
 * simulation runs. Fields reads them back independently of the checker's own splitter, which shows
 * that quoting and column counts hold for an ordinary CSV reader. The refusal cases are cut from
 * one good line, each with a single departure from it.
 */
#include "studies/scan_csv.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/scan_grid_of.h"

namespace micropinch {

namespace {

// The fields of a CSV line as a reader of RFC 4180 sees them.
std::vector<std::string> Fields(const std::string& line) {
  // Starts with one empty field, so n commas outside quotes give n + 1 fields and an empty line
  // gives one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Must be tested before the single quote, or the first half of a doubled quote would end the
      // field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\n') {
      fields.back() += c;
    }
  }
  return fields;
}

TEST(ScanCsv, TheHeaderNamesTheAxesWithTheirUnits) {
  // Covers axes with a unit and one without, ksi2, which must appear without an underscore.
  EXPECT_EQ(ScanHeader(GridOf({"P=1", "ksi2=0", "t0=0"})),
            "index,P_torr,ksi2,t0_us,stop_code,stop,rows,final_time_us,peak_current_A,"
            "min_radius_cm,min_radius_time_us,max_Te_eV,max_Ne_per_cm3,max_Ni_per_cm,trapped,"
            "Qrad_T1_J,netau_T1_s_per_cm3,Qrad_T2_J,netau_T2_s_per_cm3\n");
}

TEST(ScanCsv, AnOutcomeInItsColumns) {
  const ScanGrid grid = GridOf({"P=0.1,3", "im=10"});
  SetupOutcome o;
  o.stopCode = 3;
  o.stopReason = "T > 50 keV";
  o.rows = 68;
  o.finalTime = 1.5e-6;
  o.peakCurrent = 164000.5;
  o.minRadius = 1e-3;
  o.minRadiusTime = 1.25e-6;
  o.maxTemperature = 50001;
  o.maxElectronDensity = 2.5e23;
  o.maxLinearIonDensity = 3e17;
  o.trapped = true;
  o.radEnergy1 = -0.25;
  o.neTau1 = 1e10;
  o.radEnergy2 = -0.5;
  o.neTau2 = 2e10;
  // The values are passed straight in and the index 7 is written as given, though the grid has
  // only two setups: FormatScanLine does not check either against the grid.
  const double values[] = {0.1, 10};
  std::string line;
  FormatScanLine(7, values, grid, o, &line);
  // The times come out in microseconds, 1.5e-6 as 1.5, and the flag as 1; the stop text has no
  // comma or quote and stays bare.
  EXPECT_EQ(line,
            "7,0.1,10,3,T > 50 keV,68,1.5,164000.5,0.001,1.25,50001,2.5e+23,3e+17,1,-0.25,"
            "1e+10,-0.5,2e+10\n");
  EXPECT_EQ(Fields(line).size(), Fields(ScanHeader(grid)).size());
}

TEST(ScanCsv, ASetupThatCannotBeRunKeepsItsColumnsAndQuotesItsReasons) {
  const ScanGrid grid = GridOf({"ksi1=0"});
  SetupOutcome o;
  // Holds both a comma and quotes, so the field has to be quoted and its inner quotes doubled.
  o.refusal = "ksi1 = 0, ksi2 = 0: the mixture holds no \"atoms\"";
  const double values[] = {0};
  std::string line;
  FormatScanLine(0, values, grid, o, &line);
  EXPECT_EQ(line,
            "0,0,0,\"cannot run: ksi1 = 0, ksi2 = 0: the mixture holds no \"\"atoms\"\"\""
            ",,,,,,,,,,,,,\n");
  const std::vector<std::string> fields = Fields(line);
  ASSERT_EQ(fields.size(), Fields(ScanHeader(grid)).size());
  // With one axis the stop is field 3, after index, ksi1 and stop_code; reading it back must give
  // the reasons unchanged.
  EXPECT_EQ(fields[3], "cannot run: " + o.refusal);
}

// The reader's check of a line: every line the scan writes passes it, and a line in any
// other form is named by what is wrong with it.
TEST(ScanCsv, TheLinesTheScanWritesAndNoOthersPassItsCheck) {
  const ScanGrid grid = GridOf({"P=0.1,3", "im=10"});
  const ScanLineCheck check(ScanHeader(grid));
  SetupOutcome o;
  o.stopCode = 3;
  o.stopReason = "T > 50 keV";
  o.rows = 68;
  o.finalTime = 1.5e-6;
  o.peakCurrent = 164000.5;
  o.maxElectronDensity = 2.5e23;
  o.radEnergy1 = -0.25;
  // Puts "nan" at the end of the line, which the checker must accept, while "-nan" and " nan" are
  // refused below.
  o.neTau2 = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {0.1, 10};
  std::string run, refused, problem;
  FormatScanLine(17, values, grid, o, &run);
  // Only the refusal is added; the run's numbers are still set, so this also shows that a refused
  // line leaves them out.
  o.refusal = "L = 0, R0 = -1: no \"inductance\"";
  FormatScanLine(0, values, grid, o, &refused);
  for (const std::string& line : {run, refused}) {
    // The checker takes a line without its line feed, hence the shortened view.
    EXPECT_TRUE(check.Check(std::string_view(line).substr(0, line.size() - 1), &problem))
        << line << problem;
  }
  const std::string good = run.substr(0, run.size() - 1);
  // Fixes the text because the cases below cut it at set offsets: 2 lies behind the index, 6
  // behind P, 9 behind im, 11 behind the stop code, 22 behind the stop and 25 behind rows. A
  // change to the outcome above moves them.
  ASSERT_EQ(good, "17,0.1,10,3,T > 50 keV,68,1.5,164000.5,0,0,0,2.5e+23,0,0,-0.25,0,0,nan");
  struct Case {
    std::string line, problem;
  };
  // The expected words name the first fault found, so they depend on the order of the checks: "5,"
  // is reported for its count of fields before any field is looked at.
  const Case cases[] = {
      {good.substr(0, good.rfind(',')), "has 17 fields; the scan writes 18"},
      {good + ",", "has 19 fields; the scan writes 18"},
      {"5,", "has 2 fields; the scan writes 18"},
      {good + "\r", "ends in a carriage return; the scan ends its lines with a line feed alone"},
      {"017" + good.substr(2),
       "has index \"017\"; the scan writes a whole number without leading "
       "zeros there"},
      {"17,0.10" + good.substr(6),
       "has P_torr \"0.10\"; the scan writes a number in its shortest form there"},
      {"17,.1" + good.substr(6),
       "has P_torr \".1\"; the scan writes a number in its shortest form there"},
      {"17,0.1,1e1" + good.substr(9),
       "has im_steps \"1e1\"; the scan writes a number in its shortest form there"},
      {"17,0.1,10,03" + good.substr(11),
       "has stop_code \"03\"; the scan writes a whole number without leading zeros there"},
      {"17,0.1,10,3,\"T > 50 keV\"" + good.substr(22),
       "has stop \"\"T > 50 keV\"\"; the scan writes a text quoted when it holds a comma, a "
       "quote or a line end there"},
      {"17,0.1,10,3,T > 50 keV,+68" + good.substr(25),
       "has rows \"+68\"; the scan writes a whole number without leading zeros there"},
      {good.substr(0, good.size() - 3) + "-nan",
       "has netau_T2_s_per_cm3 \"-nan\"; the scan writes a number in its shortest form there"},
      {good.substr(0, good.size() - 3) + " nan",
       "has netau_T2_s_per_cm3 \" nan\"; the scan writes a number in its shortest form there"},
      {good.substr(0, good.size() - 3),
       "has netau_T2_s_per_cm3 \"\"; the scan writes a number "
       "in its shortest form there"},
      {"0,0.1,10,0,T > 50 keV,,,,,,,,,,,,,",
       "has stop \"T > 50 keV\"; the scan writes \"cannot run: \" and the reasons there"},
      {refused.substr(0, refused.size() - 1) + "1",
       "has netau_T2_s_per_cm3 \"1\"; the scan writes nothing for a setup that cannot run there"},
      {"0,0.1,10,0,\"cannot run: a,,,,,,,,,,,,,", "has a quoted field that does not end"},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    if (line.ends_with('\n')) line.pop_back();
    // Cleared so that a message left from the case before cannot pass for this one's.
    problem.clear();
    EXPECT_FALSE(check.Check(line, &problem)) << line;
    EXPECT_EQ(problem, c.problem) << line;
  }
  std::string trapped = good;
  trapped.replace(good.find(",0,0,-0.25") + 2, 2, ",2");  // trapped, after max_Ni_per_cm
  // "2" is a valid shortest number, so only the separate rule for the trapped column can refuse
  // it.
  EXPECT_FALSE(check.Check(trapped, &problem));
  EXPECT_EQ(problem, "has trapped \"2\"; the scan writes 0 or 1 there");
}

}  // namespace

}  // namespace micropinch
