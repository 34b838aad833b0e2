/*
 * Checks the three writers on results filled in by hand, so no model runs. The CSV is compared
 * whole, down to each comma, while the JSON and the summary are only searched for fragments and
 * may gain other content without failing. Both tests build on the fit from TwoParameters, and both
 * include a sigma that is not determined.
 */
#include "studies/shots_report.h"

#include <gtest/gtest.h>

#include <cmath>

namespace micropinch {

namespace {

FitResult TwoParameters(double l, double sigma) {
  FitResult r;
  FittedParameter L;
  L.free.name = "L";
  // The parameter keeps only a pointer to this item, so the item is static to outlive the returned
  // fit. The gain has no item and stands for a parameter without a unit.
  static const ParameterItem item = [] {
    ParameterItem i{};
    i.name = "L";
    i.unit = "nH";
    return i;
  }();
  L.free.item = &item;
  L.value = l;
  L.uncertainty = sigma;
  FittedParameter gain;
  gain.free.name = "gain";
  gain.value = 1.0 / 3;
  r.parameters = {L, gain};  // the gain's sigma not determined
  r.rms = 612.5;
  r.rmsShare = 0.0102;
  r.reached = true;
  r.stopCode = 3;
  r.stopReason = "T > 50 keV";
  return r;
}

// The table reads back as the doubles it was given, with a column for each value and
// sigma, empty where undetermined, and quotes where a field needs them.
TEST(ShotsReport, TableOfShots) {
  // The long decimal and 1e-300 would not survive rounding to six digits or a fixed-point format.
  // The rows below hold the addresses of these fits, so both must live until the table is written.
  const FitResult a = TwoParameters(100.12345678901234, 0.1), b = TwoParameters(1e-300, 2.5e-7);
  const std::vector<ShotRow> rows = {{"a.csv", {}, &a, 0},
                                     {"b,\"2\".csv", {"P=2.5", "U=28"}, &b, 2}};
  const std::string csv = ShotsTableCsv(rows);
  EXPECT_EQ(csv,
            "trace,overrides,L_nH,L_sigma_nH,gain,gain_sigma,rms_A,rms_share_of_peak,reached,"
            "stop_code,stop_reason,warnings\n"
            "a.csv,,100.12345678901234,0.1,0.3333333333333333,,612.5,0.0102,true,3,T > 50 keV,0\n"
            "\"b,\"\"2\"\".csv\",\"P=2.5,U=28\",1e-300,2.5e-07,0.3333333333333333,,612.5,0.0102,"
            "true,3,T > 50 keV,2\n");
}

// The summary and the report name every shot and the shared parameters, null for a
// sigma not determined.
TEST(ShotsReport, ReportAndSummary) {
  ShotSetResult r;
  FittedParameter L;
  static const ParameterItem item = [] {
    ParameterItem i{};
    i.name = "L";
    i.unit = "nH";
    return i;
  }();
  L.free.name = "L";
  L.free.item = &item;
  L.free.lower = 50;
  L.free.upper = 200;
  L.value = 100.25;
  L.uncertainty = 0.125;
  r.shared = {L};
  // Renaming the second parameter to P makes it each shot's own, since only L is in the shared
  // list. The second shot's sigma is NaN to exercise the undetermined case.
  for (int s = 0; s < 2; ++s) {
    ShotFit shot;
    shot.joint = TwoParameters(100.25, 0.125);
    shot.joint.parameters[1].free.name = "P";
    shot.joint.parameters[1].uncertainty = s == 0 ? 0.03 : std::nan("");
    shot.joint.points = 500;
    shot.weight = 600;
    shot.weightSource = "residuals";
    r.shots.push_back(shot);
  }
  r.parameters = {{"L", -1, 100.25, 0.125}, {"P", 0, 0.3, 0.03}, {"P", 1, 0.3, std::nan("")}};
  // The diagonal holds the squares of the sigmas above: 0.125 squared is 0.015625 and 0.03 squared
  // is 0.0009.
  r.covariance = {0.015625, 0, 0, 0, 0.0009, 0, 0, 0, std::nan("")};
  // 1000 points less 3 parameters give the 997.0 degrees of freedom looked for below.
  r.points = 1000;
  r.chiSquare = 990;
  std::vector<ShotInputs> inputs(2);
  inputs[0].fit.tracePath = "a.csv";
  inputs[1].fit.tracePath = "b.csv";
  inputs[1].overrides = {"P=2.5"};
  const std::string json = ShotsReportJson("setup41.pz", {"t0=0"}, inputs, r);
  for (const char* key :
       {"\"shared\": [", "\"name\": \"L\"", "\"value\": 100.25", "\"uncertainty\": 0.125",
        "\"file\": \"a.csv\"", "\"file\": \"b.csv\"", "\"P=2.5\"", "\"uncertainty\": null",
        "\"shot\": 2", "\"shot\": null", "\"chi_square\": 990", "\"degrees_of_freedom\": 997.0",
        "\"weight_from\": \"residuals\""})
    EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
  const std::string text = ShotsSummaryText(inputs, r);
  // 0.125 is exact in binary, so at two digits it is a tie and goes to the even digit, 0.12.
  EXPECT_NE(text.find("  L = 100.25 +- 0.12 nH"), std::string::npos) << text;
  // The trace column is five characters wide, as is "b.csv", so just one space follows it.
  EXPECT_NE(text.find("b.csv P=2.5"), std::string::npos) << text;
  EXPECT_NE(text.find("0.333333 +- ?"), std::string::npos) << text;
}

}  // namespace

}  // namespace micropinch
