#include "studies/fit_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/example_setups.h"
#include "studies/synthetic_trace.h"

namespace micropinch {
namespace {

// What a layer above adds: its members come after the fit's own, in order, as the JSON
// they are; its lines end the summary. Without extras the report and summary are the
// fit's alone.
TEST(FitReport, TheExtrasOfALayerAbove) {
  SyntheticTraceOptions t;
  t.noise = 0.01;
  CurrentTrace trace;
  std::string error;
  ASSERT_TRUE(MakeSyntheticTrace(DeuteriumFocusSetup(), t, &trace, &error)) << error;
  FitOptions o;
  o.setup = DeuteriumFocusSetup();
  o.jobs = 2;
  FreeParameter f;
  ASSERT_TRUE(ParseFreeParameter("L", o.setup, 0, 1, &f, &error)) << error;
  o.free.push_back(f);
  const FitResult r = FitCurrentTrace(trace, o);
  ASSERT_EQ(r.error, "");
  FitReportExtras extras;
  extras.members = {{"derived", R"([{"name": "max_Te_eV", "value": 1.5e4}])"},
                    {"derived_draws", R"({"draws": 3})"}};
  extras.summary = "what the fit says\n";
  const std::string plain = FitReportJson({}, r);
  const std::string json = FitReportJson({}, r, extras);
  const nlohmann::ordered_json report = nlohmann::ordered_json::parse(json);
  auto last = report.end();
  --last;
  EXPECT_EQ(last.key(), "derived_draws");
  EXPECT_EQ((*last)["draws"], 3);
  --last;
  EXPECT_EQ(last.key(), "derived");
  EXPECT_EQ((*last)[0]["value"], 1.5e4);
  EXPECT_EQ(plain.find("derived"), std::string::npos);
  // The fit's own members are the same bytes up to where the extras begin.
  EXPECT_EQ(json.substr(0, plain.size() - 3), plain.substr(0, plain.size() - 3));
  const std::string summary = FitSummaryText({}, r, extras);
  EXPECT_EQ(summary, FitSummaryText({}, r) + "what the fit says\n");
}

}  // namespace
}  // namespace micropinch
