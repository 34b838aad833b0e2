/*
 * Checks that trace text is read into points in s and A, or refused with one line that names the
 * file and says what is wrong. The texts are mostly built from a shared block of ten points, the
 * fewest that a trace may have. Two small wrappers call the parser under the fixed name scope.csv,
 * one expecting success and the other a refusal. The round trip at the end goes through a real
 * file, from the formatter to the file reader.
 */
#include "studies/current_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/temp_directory.h"

namespace micropinch {

namespace {

// Ten points 1, 2, ... 10 in the time unit with currents 10 times the index.
std::string TenPoints(const std::string& separator) {
  std::string text;
  for (int i = 1; i <= 10; ++i)
    text += std::to_string(i) + separator + std::to_string(10 * i) + "\n";
  return text;
}

// Each line in double quotes at its ends: "1","10" from 1","10.
std::string Quoted(const std::string& lines) {
  // What follows the last line end is dropped, so the input must end in one, as the text of
  // TenPoints does.
  std::string text;
  size_t start = 0;
  for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
    text += '"' + lines.substr(start, end - start) + "\"\n";
  return text;
}

CurrentTrace Parsed(const std::string& text, const TraceUnits& given = {}) {
  CurrentTrace trace;
  std::string error;
  EXPECT_TRUE(ParseTrace(text, "scope.csv", given, &trace, &error)) << error;
  return trace;
}

std::string Refusal(const std::string& text, const TraceUnits& given = {}) {
  CurrentTrace trace;
  std::string error;
  EXPECT_FALSE(ParseTrace(text, "scope.csv", given, &trace, &error));
  return error;
}

TEST(CurrentTrace, SeparatorsHeadersAndUnits) {
  struct Case {
    std::string text;
    double timeFactor, currentFactor;
  };
  const Case cases[] = {
      {"time_us,current_kA\n" + TenPoints(","), 1e-6, 1e3},
      {"t (ns); I [kA]\r\n" + TenPoints(";"), 1e-9, 1e3},
      {"Time/s\tCurrent/A\n" + TenPoints("\t"), 1, 1},
      {"# scope export\n# us kA\n" + TenPoints("  "), 1e-6, 1e3},
      {"Model,TDS2024\nRecord Length,10\ntime_ms , current_MA\n" + TenPoints(" , "), 1e-3, 1e6},
      {"time_\xC2\xB5s,I_mA\n\n" + TenPoints(","), 1e-6, 1e-3},
      {"\"Time (s)\",\"Current (A)\"\n" + Quoted(TenPoints("\",\"")), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    const CurrentTrace t = Parsed(c.text);
    // Parsed goes on after a refusal, so the size must hold before the indexing below.
    ASSERT_EQ(t.times.size(), 10u);
    // Index 2 is the third point, 3 time units or 3e-6 s for us; index 9 is the tenth, 100 current
    // units or 1e5 A for kA.
    EXPECT_DOUBLE_EQ(t.times[2], 3 * c.timeFactor);
    EXPECT_DOUBLE_EQ(t.currents[9], 100 * c.currentFactor);
  }
  // --trace-units takes the place of the header's.
  const CurrentTrace t = Parsed("time_us,current_kA\n" + TenPoints(","), {1e-9, 1});
  EXPECT_DOUBLE_EQ(t.times[0], 1e-9);
  EXPECT_DOUBLE_EQ(t.currents[0], 10);
  // Comments between the points are skipped, and the line numbers are the file's.
  const CurrentTrace c = Parsed("us,A\n1,1\n# a comment\n\n2,2\n" + TenPoints(",").substr(9));
  EXPECT_EQ(c.lines[1], 5);
}

TEST(CurrentTrace, RefusalsNameTheFileTheLineAndWhatIsWrong) {
  const std::string header = "time_us,current_A\n";
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {header + "1,10\n2,x\n" + TenPoints(","), "scope.csv:3: the current \"x\" is not a number"},
      {header + "1,10\n2,20,5\n", "scope.csv:3: 3 values where a time and a current are expected"},
      {header + "1,10\n2\n", "scope.csv:3: 1 value where a time and a current are expected"},
      {header + "1,10\n3,20\n2,30\n",
       "scope.csv:4: the time 2 does not increase (the point before is at 3)"},
      {header + "1,10\n1,20\n", "scope.csv:3: the time 1 does not increase"},
      {header + "1,10\nnan,20\n", "scope.csv:3: the time \"nan\" is not a finite number"},
      {header + "1,10\n2,1e999\n", "scope.csv:3: the current \"1e999\" is not a finite number"},
      {header + "1,10\n2,20\n", "scope.csv: the trace has 2 points; a fit needs at least 10"},
      {TenPoints(","), "scope.csv: no header names the units of the columns"},
      {"time,current\n" + TenPoints(","), "scope.csv: no header names the units"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::string error = Refusal(c.text);
    // Only the start is compared, so a case may leave out the tail of its message.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
  }
}

// Random bytes and every cut of a good file: a trace or one line naming the file, never
// anything else; what reads is increasing and finite.
TEST(CurrentTrace, DamagedFiles) {
  // An ASSERT macro returns from the function it stands in, here only the lambda, so the loops
  // below go on with the next text.
  auto check = [](const std::string& text) {
    CurrentTrace t;
    std::string error;
    if (ParseTrace(text, "scope.csv", {}, &t, &error)) {
      ASSERT_GE(t.times.size(), kMinTracePoints);
      for (size_t i = 0; i < t.times.size(); ++i) {
        ASSERT_TRUE(std::isfinite(t.times[i]) && std::isfinite(t.currents[i]));
        if (i > 0) {
          ASSERT_GT(t.times[i], t.times[i - 1]);
        }
      }
    } else {
      ASSERT_EQ(error.substr(0, 9), "scope.csv");
      ASSERT_EQ(error.find('\n'), std::string::npos);
    }
  };
  // 1e1 is the time 10 again, so the whole text is refused for a time that does not increase,
  // while the cut just before that line still holds ten points.
  const std::string good = "# export\ntime_us;current_kA\r\n" + TenPoints("; ") + "1e1,5\n";
  for (size_t n = 0; n <= good.size(); ++n) check(good.substr(0, n));
  // The fixed seed gives the same texts in each run, so a failing round can be repeated.
  std::mt19937 engine(5);
  const std::string alphabet = "0123456789.,;e-+ \t\n#_usAk\"x";
  for (int round = 0; round < 2000; ++round) {
    // Odd rounds begin with a good header, so that the random text gets as far as the reading of
    // points.
    std::string text = round % 2 ? "time_us,current_A\n" : "";
    const size_t length = engine() % 300;
    // Rounds divisible by 3 draw from all byte values; the others use characters of numbers,
    // separators, comments and units, which come closer to valid lines.
    for (size_t i = 0; i < length; ++i)
      text += round % 3 ? alphabet[engine() % alphabet.size()] : static_cast<char>(engine());
    check(text);
  }
}

TEST(CurrentTrace, UnitsOfTheCommandLine) {
  TraceUnits u;
  std::string error;
  ASSERT_TRUE(ParseTraceUnits("ns,MA", &u, &error));
  EXPECT_EQ(u.time, 1e-9);
  EXPECT_EQ(u.current, 1e6);
  // Among these are a missing current unit, the two units swapped and an unknown time unit.
  for (const char* bad : {"us", "us,", "kA,us", "sec,A", ""}) {
    EXPECT_FALSE(ParseTraceUnits(bad, &u, &error)) << bad;
    EXPECT_NE(error.find("give TIME,CURRENT"), std::string::npos);
  }
}

TEST(CurrentTrace, FormattedTraceReadsBack) {
  CurrentTrace t;
  for (int i = 0; i < 12; ++i) {
    t.times.push_back(1e-7 * i + 3e-9);
    t.currents.push_back(1234.5678 * i - 0.1);
  }
  TempDirectory dir("trace");
  WriteWholeFile(dir.File("t.csv"), FormatTrace(t, {"SYNTHETIC", "two lines"}));
  CurrentTrace back;
  std::string error;
  ASSERT_TRUE(ReadTraceFile(dir.File("t.csv"), {}, &back, &error)) << error;
  ASSERT_EQ(back.times.size(), t.times.size());
  for (size_t i = 0; i < t.times.size(); ++i) {
    // The time is written in us and scaled back to s, which may round, so it is compared within a
    // few units in the last place. The current is written in A and must come back exactly.
    EXPECT_DOUBLE_EQ(back.times[i], t.times[i]);
    EXPECT_EQ(back.currents[i], t.currents[i]);
  }
  EXPECT_FALSE(ReadTraceFile(dir.File("missing.csv"), {}, &back, &error));
  EXPECT_NE(error.find("cannot read the trace"), std::string::npos);
}

}  // namespace

}  // namespace micropinch
