#include "figures/shots_figure.h"

#include <gtest/gtest.h>

#include "model/example_setups.h"
#include "studies/synthetic_trace.h"

namespace micropinch {

namespace {

// Three shots with L shared: a panel a shot, one under the other and apart, each titled
// by its number, file and own values (not the shared L), and the legend with the shared L.
TEST(ShotsFigure, APanelAShotAndTheSharedValues) {
  std::vector<CurrentTrace> traces(3);
  ShotSetOptions options;
  options.shared = {"L"};
  options.jobs = 2;
  for (size_t s = 0; s < traces.size(); ++s) {
    PinchParameters truth = DeuteriumFocusSetup();
    truth.L = 100;
    truth.P = 3 + 0.4 * static_cast<double>(s);
    SyntheticTraceOptions o;
    o.noise = 0.01;
    o.seed = s + 1;
    o.shiftUs = 0.05;
    std::string error;
    ASSERT_TRUE(MakeSyntheticTrace(truth, o, &traces[s], &error)) << error;
    ShotSetShot shot;
    shot.trace = &traces[s];
    shot.options.setup = DeuteriumFocusSetup();
    FreeContext context;
    context.traceSpan = (traces[s].times.back() - traces[s].times.front()) * 1e6;
    for (const char* name : {"L", "P", "shift"}) {
      FreeParameter f;
      ASSERT_TRUE(ParseFreeParameter(name, shot.options.setup, context, &f, &error)) << error;
      shot.options.free.push_back(f);
    }
    options.shots.push_back(shot);
  }
  const ShotSetResult result = FitShotSet(options);
  ASSERT_EQ(result.error, "");
  const Figure f =
      ShotsFigure({&traces[0], &traces[1], &traces[2]}, {"data/a.csv", "b.csv", "c.csv"}, result);
  ASSERT_EQ(f.panels.size(), 3u);
  EXPECT_GE(f.height, 3 * 250);  // the page grows with the shots
  for (size_t s = 0; s < 3; ++s) {
    const FigurePanel& p = f.panels[s];
    SCOPED_TRACE(p.title);
    EXPECT_EQ(p.title.rfind(std::to_string(s + 1) + ": ", 0), 0u);
    EXPECT_NE(p.title.find("P = "), std::string::npos);
    EXPECT_EQ(p.title.find("L = "), std::string::npos);
    EXPECT_FALSE(p.x.labels.empty());  // each panel its own labelled time axis
    EXPECT_GE(p.lines.size(), 2u);     // the record and the model
    EXPECT_LT(p.bottom, p.top);
    EXPECT_GT(p.left, 0);
    EXPECT_LT(p.right, f.legend.left);
    if (s > 0) {
      EXPECT_LT(p.top, f.panels[s - 1].bottom);
    }
  }
  EXPECT_NE(f.panels[0].title.find("a.csv"), std::string::npos);
  EXPECT_EQ(f.panels[0].title.find("data/"), std::string::npos);
  bool shared = false;
  for (const FigureLegendEntry& e : f.legend.entries)
    if (e.text.find("L = ") != std::string::npos) shared = true;
  EXPECT_TRUE(shared);
}

}  // namespace

}  // namespace micropinch
