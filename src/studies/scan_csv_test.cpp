/*
 * Compares the header and whole lines with literal text, and counts columns by reading lines back
 * through a small CSV reader. Reading back matters for refused setups, whose reasons may hold
 * commas that must not count as separators.
 */
#include "studies/scan_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scan_grid_of.h"

namespace micropinch {

namespace {

// The fields of a CSV line as a reader of RFC 4180 sees them.
std::vector<std::string> Fields(const std::string& line) {
  // Starts with one empty field and adds one per unquoted comma, so trailing commas give empty
  // fields and n commas give n + 1 fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote inside a quoted field stands for one quote; the second is skipped so that
      // it does not close the field.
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
  EXPECT_EQ(ScanHeader(GridOf({"P=1", "ksi2=0", "t0=0"})),
            "index,P_torr,ksi2,t0_us,stop_code,stop,rows,final_time_us,peak_current_A,"
            "min_radius_cm,min_radius_time_us,max_Te_eV,max_Ne_per_cm3,max_Ni_per_cm,trapped,"
            "Qrad_T1_J,netau_T1_s_per_cm3,Qrad_T2_J,netau_T2_s_per_cm3\n");
}

// The values differ from column to column, so a swapped pair would show in the text.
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
  const double values[] = {0.1, 10};
  std::string line;
  FormatScanLine(7, values, grid, o, &line);
  EXPECT_EQ(line,
            "7,0.1,10,3,T > 50 keV,68,1.5,164000.5,0.001,1.25,50001,2.5e+23,3e+17,1,-0.25,"
            "1e+10,-0.5,2e+10\n");
  // Both sides have 18 fields: the index, two axes and 15 outcome columns.
  EXPECT_EQ(Fields(line).size(), Fields(ScanHeader(grid)).size());
}

// The reason holds both commas and quotes, so the field needs enclosing quotes and doubled inner
// ones.
TEST(ScanCsv, ASetupThatCannotBeRunKeepsItsColumnsAndQuotesItsReasons) {
  const ScanGrid grid = GridOf({"ksi1=0"});
  SetupOutcome o;
  o.refusal = "ksi1 = 0, ksi2 = 0: the mixture holds no \"atoms\"";
  const double values[] = {0};
  std::string line;
  FormatScanLine(0, values, grid, o, &line);
  EXPECT_EQ(line,
            "0,0,0,\"cannot run: ksi1 = 0, ksi2 = 0: the mixture holds no \"\"atoms\"\"\""
            ",,,,,,,,,,,,,\n");
  const std::vector<std::string> fields = Fields(line);
  ASSERT_EQ(fields.size(), Fields(ScanHeader(grid)).size());
  EXPECT_EQ(fields[3], "cannot run: " + o.refusal);
}

}  // namespace

}  // namespace micropinch
