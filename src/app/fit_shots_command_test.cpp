/*
 * Checks the parts of the shots command that need neither files nor a fit: splitting a --trace
 * argument, checking a shot's overrides, merging shared names into the free ones, and refusing
 * option combinations. Each test runs a table of cases through one function or through the command
 * line parser. Error messages are compared only by their beginning, so a longer expected text pins
 * down more of the wording.
 */
#include "app/fit_shots_command.h"

#include <gtest/gtest.h>

namespace micropinch {

namespace {

// Splitting looks only at the shape of the text, not at whether a name or value is valid. ":P=2"
// therefore splits into an empty path and one override, and it is ShotTraceOverrides that refuses
// it.
TEST(FitShotsCommand, SplitsATraceFromItsOverrides) {
  struct Case {
    const char* text;
    const char* path;
    std::vector<std::string> overrides;
  } cases[] = {
      {"shot12.csv", "shot12.csv", {}},
      {"shot12.csv:P=2.5", "shot12.csv", {"P=2.5"}},
      {"shot12.csv:P=2.5,U=28", "shot12.csv", {"P=2.5", "U=28"}},
      // A path with ':' and no overrides is a path as it is.
      {"C:/shots/a.csv", "C:/shots/a.csv", {}},
      {"12:30.csv", "12:30.csv", {}},
      {"a:b.csv:P=2", "a:b.csv", {"P=2"}},
      // Only the last ':' splits, and only before NAME=VALUE items.
      {"run:P=2.csv:", "run:P=2.csv", {}},
      {"run:P=2,x", "run:P=2,x", {}},
      {"run:=2", "run:=2", {}},
      {":P=2", "", {"P=2"}},
      {"a.csv:P=", "a.csv", {"P="}},  // refused later: no value
  };
  for (const Case& c : cases) {
    ShotTrace shot;
    SplitShotTrace(c.text, &shot);
    EXPECT_EQ(shot.path, c.path) << c.text;
    EXPECT_EQ(shot.overrides, c.overrides) << c.text;
  }
}

// Covers both kinds of names, the setup's parameters and gain or offset, whose messages come from
// different branches.
TEST(FitShotsCommand, ChecksEachShotsOverrides) {
  FitCommandLine cl = ParseFitCommandLine(
      {"--trace", "a.csv", "--trace", "b.csv", "--free", "P", "--shared", "L=50:200"});
  ASSERT_EQ(cl.error, "");
  // Starts with one setting, as if from --set, to show that the shot's overrides are added behind
  // it and do not replace it.
  std::vector<std::string> overrides = {"U=20"};
  std::string error;
  ASSERT_TRUE(ShotTraceOverrides(cl, "b.csv:P=2.5,gain=1.02", &overrides, &error)) << error;
  EXPECT_EQ(overrides, (std::vector<std::string>{"U=20", "P=2.5", "gain=1.02"}));
  // Each pair is a --trace argument and how its error must begin. L is shared with the bounds
  // 50:200, so L=90 is refused for its name although the value lies within them.
  const std::pair<const char*, const char*> refused[] = {
      {"b.csv:P=abc", "--trace b.csv:P=abc: P=abc: abc is not a number (P in torr)"},
      {"b.csv:P=", "--trace b.csv:P=: P=: no value (P in torr)"},
      {"b.csv:Q=1", "--trace b.csv:Q=1: Q=1: no parameter is called Q"},
      {"b.csv:im=2.5", "--trace b.csv:im=2.5: im=2.5: im holds a whole number"},
      {"b.csv:gain=-1", "--trace b.csv:gain=-1: gain=-1: give gain=G, a number above 0"},
      {"b.csv:offset=x", "--trace b.csv:offset=x: offset=x: give offset=A"},
      {"b.csv:L=90", "--trace b.csv:L=90: L is --shared, one value for every shot"},
      {":P=2", "--trace :P=2: no file name before the overrides"},
  };
  for (const auto& [text, message] : refused) {
    // A fresh list for each case, since a refused call may leave earlier items in it.
    std::vector<std::string> none;
    error.clear();
    EXPECT_FALSE(ShotTraceOverrides(cl, text, &none, &error)) << text;
    // substr shortens itself when the error is shorter than expected, so a missing message fails
    // the comparison and does not throw.
    EXPECT_EQ(error.substr(0, std::string(message).size()), message) << error;
  }
}

// --shared NAME implies --free NAME; its bounds come from one of them, never both.
TEST(FitShotsCommand, SharedParametersAreFree) {
  // An empty error means that the merge must succeed and give wantFree and wantShared; otherwise
  // those two are left empty and not compared.
  struct Case {
    std::vector<std::string> free, shared, wantFree, wantShared;
    const char* error;
  } cases[] = {
      {{"P", "shift"}, {"L"}, {"P", "shift", "L"}, {"L"}, ""},
      {{"L", "P"}, {"L"}, {"L", "P"}, {"L"}, ""},
      {{"L", "P"}, {"L=50:200"}, {"L=50:200", "P"}, {"L"}, ""},
      {{"L=60:300", "P"}, {"L"}, {"L=60:300", "P"}, {"L"}, ""},
      {{"P"}, {"L", "gain"}, {"P", "L", "gain"}, {"L", "gain"}, ""},
      {{"L=60:300"}, {"L=50:200"}, {}, {}, "--shared L=50:200: the bounds of L are given by"},
      {{"P"}, {"L", "L=1:2"}, {}, {}, "--shared L is given twice"},
  };
  for (const Case& c : cases) {
    // Filled in directly, without the parser, because SharedFree reads only these two lists and
    // the parser would also ask for traces.
    FitCommandLine cl;
    cl.free = c.free;
    cl.shared = c.shared;
    std::vector<std::string> free, shared;
    std::string error;
    const bool ok = SharedFree(cl, &free, &shared, &error);
    EXPECT_EQ(ok, std::string(c.error).empty()) << error;
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    // After a refusal the lists are half built: with P free and L, L=1:2 shared, L has already
    // been added to both when the second one is refused.
    if (!ok) continue;
    EXPECT_EQ(free, c.wantFree);
    EXPECT_EQ(shared, c.wantShared);
  }
}

// The cases go through ParseFitCommandLine, so they also show that the parser itself reports these
// problems. Where a message names the mode, as for --output, there is a case for several shots and
// one for --each.
TEST(FitShotsCommand, RefusesWhatSeveralShotsCannotDo) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--trace", "a", "--trace", "b", "--free", "P"},
       "--trace is given twice: several shots need --shared NAME"},
      {{"--each", "--trace", "a", "--free", "P", "--shared", "L"},
       "--shared does not go with --each"},
      {{"--trace", "a", "--free", "P", "--shared", "L"}, "--shared needs several --trace"},
      {{"--trace", "a", "--trace", "b", "--shared", ""}, "--shared needs a NAME"},
      {{"--trace", "a", "--free", "P", "--table", "t.csv"}, "--table needs --each or several"},
      {{"--trace", "a", "--trace", "b", "--shared", "L", "--output", "f.pz"},
       "--output writes one fitted setup; with several shots"},
      {{"--each", "--trace", "a", "--free", "L", "--output", "f.pz"},
       "--output writes one fitted setup; with --each"},
      {{"--each", "--trace", "a", "--free", "L", "--plot", "f.png"}, "--plot draws one fit, or"},
      {{"--trace", "a", "--trace", "b", "--shared", "L", "--show"}, "--show shows one fit"},
      {{"--each", "--trace", "a", "--free", "L", "--report", "r.json"},
       "--report is the report of one fit or of shots fitted together"},
      {{"--trace", "a", "--trace", "b", "--shared", "L", "--profile"}, "--profile goes with"},
  };
  for (const auto& [args, message] : cases) {
    const std::string error = ParseFitCommandLine(args).error;
    EXPECT_EQ(error.substr(0, message.size()), message) << error;
  }
  // What it takes: --shared alone makes a free parameter; --each with one trace.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--trace", "a", "--trace", "b:P=2", "--shared", "L"},
        std::vector<std::string>{"--each", "--trace", "a", "--free", "L", "--table", "t.csv"},
        std::vector<std::string>{"--trace", "a:P=2,U=20", "--free", "L"}}) {
    // tracePath is the first trace without its overrides: "a:P=2,U=20" gives "a", and so does "a"
    // followed by "b:P=2".
    const FitCommandLine cl = ParseFitCommandLine(args);
    EXPECT_EQ(cl.error, "");
    EXPECT_EQ(cl.tracePath, "a");
  }
}

}  // namespace

}  // namespace micropinch
