/*
 * Checks how the fit command turns its arguments into a prepared fit, and the words of its
 * refusals and its progress line. Arguments pass through two stages: ParseFitCommandLine sorts
 * them into fields and leaves bounds, window and shift as text, then PrepareFit reads that text
 * against a setup and a trace. Each stage reports its own errors, so a value can parse cleanly and
 * still be refused later. The trace is built in memory, and the tests themselves call neither the
 * trace reader nor the fit.
 */
#include "app/fit_command.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/example_setups.h"
#include "params/defaults_file.h"

namespace micropinch {

namespace {

TEST(FitCommand, ReadsItsArguments) {
  const FitCommandLine cl = ParseFitCommandLine(
      {"spark.pz", "--trace",  "t.csv",  "--free", "L",     "--free",        "P=1:5", "--set",
       "U=20",     "--window", "0:0.4",  "--jobs", "3",     "--starts",      "5",     "--output",
       "f.pz",     "--report", "r.json", "--plot", "p.png", "--trace-units", "us,kA", "--shift",
       "0.1",      "--show"});
  EXPECT_EQ(cl.error, "");
  EXPECT_EQ(cl.setupPath, "spark.pz");
  EXPECT_EQ(cl.tracePath, "t.csv");
  // Repeated --free values keep their order, and the bounds stay attached as text: P=1:5 is not
  // split here.
  EXPECT_EQ(cl.free, (std::vector<std::string>{"L", "P=1:5"}));
  EXPECT_EQ(cl.overrides, std::vector<std::string>{"U=20"});
  EXPECT_EQ(cl.window, "0:0.4");
  EXPECT_EQ(cl.jobs, 3);
  EXPECT_EQ(cl.starts, 5);
  EXPECT_EQ(cl.outputPath, "f.pz");
  EXPECT_EQ(cl.reportPath, "r.json");
  EXPECT_EQ(cl.plotPath, "p.png");
  EXPECT_EQ(cl.traceUnits, "us,kA");
  EXPECT_EQ(cl.shift, "0.1");
  EXPECT_TRUE(cl.show);
  // With no positional argument the setup path falls back to the default file name.
  EXPECT_EQ(ParseFitCommandLine({"--trace", "t.csv", "--free", "L"}).setupPath, kDefaultsFileName);
  const FitCommandLine synthetic =
      ParseFitCommandLine({"--synthetic-trace", "s.csv", "--points", "50", "--seed", "7"});
  // An empty error shows that --synthetic-trace lifts the demand for --trace and --free, neither
  // of which is given here.
  EXPECT_EQ(synthetic.error, "");
  EXPECT_EQ(synthetic.points, 50);
  EXPECT_EQ(synthetic.seed, 7u);
}

TEST(FitCommand, RefusesWhatItCannotUse) {
  // Each case pairs the arguments with the beginning of the expected message. Some break more than
  // one rule and so fix which is reported: a.pz b.pz also lacks --trace, yet the stray argument is
  // named. Repeating a value is refused even when both are equal, as with --report a.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--free", "L"}, "fit needs --trace FILE"},
      {{"--trace", "t.csv"}, "fit needs at least one --free NAME[=LO:HI]"},
      {{"--trace", "t.csv", "--free"}, "--free needs a value"},
      {{"--trace", "t.csv", "--free", "L", "--jobs", "0"}, "--jobs needs a whole number from 1"},
      {{"--trace", "t.csv", "--free", "L", "--starts", "x"}, "--starts needs a whole number"},
      {{"--trace", "t.csv", "--free", "L", "--vary", "P=1"}, "fit: unknown option --vary"},
      {{"a.pz", "b.pz"}, "fit: unexpected argument b.pz"},
      {{"--synthetic-trace", "s.csv", "--free", "L"}, "fit --synthetic-trace takes only"},
      // A value given twice would take the place of the first without a word.
      {{"--trace", "t.csv", "--free", "L", "--output", "a.pz", "--output", "b.pz"},
       "--output is given twice"},
      {{"--trace", "t.csv", "--free", "L", "--report", "a", "--report", "a"},
       "--report is given twice"},
      {{"--trace", "t.csv", "--trace", "u.csv", "--free", "L"}, "--trace is given twice"},
      {{"--trace", "t.csv", "--free", "L", "--starts", "2", "--starts", "3"},
       "--starts is given twice"},
      {{"--trace", "t.csv", "--free", "L", "--calibration", "25mV/kA", "--calibration", "26mV/kA"},
       "--calibration is given twice"},
      {{"--trace", "t.csv", "--free", "L", "--baseline", "auto", "--baseline", "0:0.2"},
       "--baseline is given twice"},
      {{"--trace", "t.csv", "--free", "L", "--columns", "1,2", "--columns", "1,3"},
       "--columns is given twice"},
      {{"--trace", "t.csv", "--free", "L", "--trace-kind", "didt", "--trace-kind", "current"},
       "--trace-kind is given twice"},
      // An empty name is no file, not a file left out.
      {{"--trace", "t.csv", "--free", "L", "--output", ""}, "--output needs a file name"},
      {{"--trace", "t.csv", "--free", "L", "--report", ""}, "--report needs a file name"},
      {{"--trace", "t.csv", "--free", "L", "--plot", ""}, "--plot needs a file name"},
      {{"--trace", "", "--free", "L"}, "--trace needs a file name"},
      {{"", "--trace", "t.csv", "--free", "L"}, "fit: the setup needs a file name"},
      {{"--trace", "t.csv", "--free", "L", "--window", ""}, "--window needs FROM:TO in us"},
      {{"--trace", "t.csv", "--free", "L", "--calibration", ""}, "--calibration needs a factor"},
      {{"--trace", "t.csv", "--free", "L", "--baseline", ""}, "--baseline needs FROM:TO"},
  };
  for (const auto& [args, message] : cases) {
    // Only the beginning is compared, so a message may go on with more detail. An error that is
    // empty or too short gives a shorter substring and fails the comparison; the full text is then
    // printed.
    const std::string error = ParseFitCommandLine(args).error;
    EXPECT_EQ(error.substr(0, message.size()), message) << error;
  }
}

// A trace of 20 points, 0.1 us apart from 0.
CurrentTrace TwentyPoints() {
  CurrentTrace t;
  for (int i = 0; i < 20; ++i) {
    // Times are in seconds: the last is 19 * 1e-7 s, the 1.9 us that the window's refusal quotes
    // below.
    t.times.push_back(i * 1e-7);
    t.currents.push_back(1e5);
    t.lines.push_back(i + 1);
  }
  return t;
}

// The fit the command line prepares: the shift of --shift is the fixed one while it is
// not free, and a window, a shift or bounds it cannot use are refused with their words.
TEST(FitCommand, PreparesTheFit) {
  const CurrentTrace trace = TwentyPoints();
  FitOptions options;
  FitInputs inputs;
  std::string error;
  FitCommandLine cl = ParseFitCommandLine({"--trace", "t.csv", "--free", "L", "--shift", "0.2"});
  ASSERT_TRUE(PrepareFit(cl, DeuteriumFocusSetup(), trace, &options, &inputs, &error)) << error;
  EXPECT_EQ(options.shiftUs, 0.2);
  // The window 5:10 starts after the last point at 1.9 us and holds none; 0:0.15 holds only the
  // points at 0 and 0.1 us, short of the 10 needed. The bounds -1e308 and 1e308 are each finite,
  // but their distance of 2e308 is more than a double can hold.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--free", "shift", "--window", "5:10"},
       "--window 5:10: the window holds 0 points of the trace, which runs from 0 to 1.9 us; a "
       "fit needs at least 10"},
      {{"--free", "L", "--window", "0:0.15"}, "--window 0:0.15: the window holds 2 points"},
      {{"--free", "L", "--shift", "1e300"},
       "--shift 1e300: the shift lies beyond the 1e+09 us that a trace's times may reach"},
      {{"--free", "L=-1e308:1e308"}, "--free L=-1e308:1e308: the bounds -1e+308 .. 1e+308 nH lie"},
  };
  for (const auto& [args, message] : refused) {
    std::vector<std::string> arguments = {"--trace", "t.csv"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    cl = ParseFitCommandLine(arguments);
    // The parser must accept these arguments, so that the refusal checked next comes from
    // PrepareFit.
    ASSERT_EQ(cl.error, "");
    EXPECT_FALSE(PrepareFit(cl, DeuteriumFocusSetup(), trace, &options, &inputs, &error))
        << args[1];
    EXPECT_EQ(error.substr(0, message.size()), message);
  }
  // The range of --points needs no trace to check, so the parser itself refuses a value one above
  // the limit.
  EXPECT_EQ(ParseFitCommandLine({"--synthetic-trace", "s.csv", "--points", "1000001"}).error,
            "--points needs a whole number from 10 to 1000000, not 1000001");
}

TEST(FitCommand, ProgressLine) {
  // 4 starts in 2 s make 0.5 s a start, so the 12 still to do give about 6 s.
  EXPECT_EQ(FitProgressText(1234, 4, 16, 612.345, 2.0),
            "fit: 1234 model runs, 4/16 starts, best RMS 612.3 A, about 6 s left");
  // With no start done there is no pace to reckon from, and a NaN RMS means no best yet: both
  // parts are left out of the line.
  EXPECT_EQ(FitProgressText(0, 0, 16, std::nan(""), 0.1), "fit: 0 model runs, 0/16 starts");
}

}  // namespace

}  // namespace micropinch
