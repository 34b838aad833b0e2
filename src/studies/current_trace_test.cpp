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

TraceReadOptions Given(const TraceUnits& units) {
  TraceReadOptions options;
  options.units = units;
  return options;
}

CurrentTrace Parsed(const std::string& text, const TraceUnits& given = {}) {
  CurrentTrace trace;
  std::string error;
  EXPECT_EQ(ParseTrace(text, "scope.csv", Given(given), &trace, &error), TraceRead::kRead) << error;
  return trace;
}

std::string Refusal(const std::string& text, const TraceUnits& given = {}) {
  CurrentTrace trace;
  std::string error;
  EXPECT_EQ(ParseTrace(text, "scope.csv", Given(given), &trace, &error), TraceRead::kRefused);
  return error;
}

// n points of time i us (i from 1) and current 1 kA, under a header.
std::string Points(size_t n) {
  std::string text = "time_us,current_kA\n";
  for (size_t i = 1; i <= n; ++i) text += std::to_string(i) + ",1\n";
  return text;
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
      {header + "1,10\n2,20,5\n",
       "scope.csv:3: 3 fields; the trace needs two, a time and a current"},
      {header + "1,10\n2\n", "scope.csv:3: 1 field; the trace needs two, a time and a current"},
      {header + "1,10\n3,20\n2,30\n",
       "scope.csv:4: the time 2 does not increase (the point before is at 3)"},
      {header + "1,10\n1,20\n", "scope.csv:3: the time 1 does not increase"},
      {header + "1,10\nnan,20\n", "scope.csv:3: the time \"nan\" is not a finite number"},
      {header + "1,10\n2,1e999\n",
       "scope.csv:3: the current \"1e999\" is out of range: it overflows a double"},
      {header + "1,10\n2,20\n", "scope.csv: the trace has 2 points; a fit needs at least 10"},
      {TenPoints(","), "scope.csv: no header names the units of the columns"},
      {"time,current\n" + TenPoints(","), "scope.csv: no header names the units"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::string error = Refusal(c.text);
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
  }
}

// Random bytes and every cut of a good file: a trace or one line naming the file, never
// anything else; what reads is increasing, finite and within what a trace may hold.
// What the reader used to take without a word, or refused with words that did not name
// the problem: each now names the line and what is wrong with it.
TEST(CurrentTrace, RefusalsThatNameTheProblem) {
  const std::string ns = "time_ns,current_A\n";
  std::string denormal = ns;
  for (int i = 1; i <= 10; ++i) denormal += std::to_string(i) + "e-310,1\n";
  std::string threeColumns = "time_us,ch1_kA,ch2_kA\n";
  for (int i = 1; i <= 20; ++i) threeColumns += std::to_string(i) + ",1,2\n";
  std::string decimalCommas = "time_us;current_kA\n";
  for (int i = 1; i <= 20; ++i) decimalCommas += std::to_string(i) + ",5;1,25\n";
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      // Times that the unit turns into subnormal doubles, or that underflow as written.
      {denormal,
       "scope.csv:2: the time \"1e-310\" is out of range: it underflows (below the smallest "
       "normal double"},
      {ns + "1,10\n1e-300,20\n", "scope.csv:3: the time 1e-300 does not increase"},
      {ns + "1e-300,10\n", "scope.csv:2: the time \"1e-300\" ns underflows once in s: 1e-309 s"},
      {"time_us,current_A\n1e-400,1\n",
       "scope.csv:2: the time \"1e-400\" is out of range: it underflows"},
      // Values that overflow once in s and A, or lie beyond what a trace may hold.
      {"time_us,current_kA\n0,1e308\n",
       "scope.csv:2: the current \"1e308\" kA overflows once in A"},
      {"time_us,current_A\n0,1e160\n",
       "scope.csv:2: the current \"1e160\" A is 1e+160 A, beyond the 1e+12 A that a trace may "
       "reach"},
      {"time_s,current_A\n0,1\n2000,1\n",
       "scope.csv:3: the time \"2000\" s is 2000 s, beyond the 1000 s that a trace may reach"},
      // Files that have no point at all name their first line that starts with a number.
      {threeColumns, "scope.csv:2: 3 fields; the trace needs two, a time and a current: \"1,1,2\""},
      // Blanks between fields and commas between digits: decimal commas or separators; the
      // line names the option that settles it.
      {"time_us current_kA\n0,5 1,25\n",
       "scope.csv:2: 3 fields; the trace needs two, a time and a current: \"0,5 1,25\"; "
       "--columns T,I picks two (the commas may be decimal commas: --decimal-comma reads 0,5 as "
       "0.5 and blanks as the separator)"},
      {"# only a preamble\ntime_us,current_kA\n",
       "scope.csv:2: the trace has 0 points: no line starts with a number, and this one, the "
       "last read (as the preamble), is not a time and a current: \"time_us,current_kA\""},
      // Times of day, which no line of numbers starts with: the last line is named.
      {"time,current_kA\n12:00:01,1\n12:00:02,2\n",
       "scope.csv:3: the trace has 0 points: no line starts with a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::string error = Refusal(c.text);
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
  }
  // A file of decimal commas between semicolons, which used to be refused, reads.
  const CurrentTrace commas = Parsed(decimalCommas);
  ASSERT_EQ(commas.times.size(), 20u);
  EXPECT_DOUBLE_EQ(commas.times[0], 1.5e-6);
  EXPECT_DOUBLE_EQ(commas.currents[0], 1250);
  EXPECT_TRUE(commas.decimalComma);
  // One point more than a fit takes is refused at its line; as many are read.
  EXPECT_EQ(Refusal(Points(kMaxTracePoints + 1)),
            "scope.csv:" + std::to_string(kMaxTracePoints + 2) + ": the trace has more than " +
                std::to_string(kMaxTracePoints) +
                " points, the most that a fit takes; thin it (every k-th line) or cut it to the "
                "part to fit");
  EXPECT_EQ(Parsed(Points(kMaxTracePoints)).times.size(), kMaxTracePoints);
}

TraceRead ReadWith(const std::string& text, const TraceReadOptions& options, CurrentTrace* trace,
                   std::string* error) {
  return ParseTrace(text, "scope.csv", options, trace, error);
}

// Ten points "i<sep>value" in the layout `line` makes of a time and a value.
template <typename Line>
std::string TenLines(Line&& line) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += line(i) + "\n";
  return text;
}

// Records as scopes and spreadsheets of other locales write them: each is read, with
// the layout, the units and the preamble found; what they used to be refused with.
TEST(CurrentTrace, ScopeRecordsAndLocales) {
  struct Case {
    const char* what;
    std::string text;
    TraceReadOptions options;
    double time9;   // s, of the tenth point
    double value9;  // A or V
    bool volts, decimalComma, twoBlocks;
    int timeColumn, valueColumn;
    size_t preambleKeys;
  };
  TraceReadOptions plain, byName, byNumber, comma;
  byName.columns = "TIME,ch2";
  byNumber.columns = "1,3";
  comma.decimals = DecimalMark::kComma;
  const std::string tek =
      "Record Length,10,,0.000000,0.01\nSample Interval,1e-07,,1e-07,0.02\n"
      "Trigger Point,2,,2e-07,0.03\n,,,3e-07,0.04\nSource,CH1,,4e-07,0.05\n"
      "Vertical Units,V,,5e-07,0.06\nVertical Scale,0.5,,6e-07,0.07\n"
      "Horizontal Units,s,,7e-07,0.08\nProbe Atten,10,,8e-07,0.09\n,,,9e-07,0.10\n";
  const Case cases[] = {
      {"German locale", "Zeit (\xC2\xB5s);Strom (kA)\n" + TenLines([](int i) {
                          return std::to_string(i) + ",5;1" + std::to_string(i) + ",5";
                        }),
       plain, 9.5e-6, 19500, false, true, false, 1, 2, 0},
      {"tabs and decimal commas",
       "time_us\tcurrent_kA\n" + TenLines([](int i) { return std::to_string(i) + ",5\t2,5"; }),
       plain, 9.5e-6, 2500, false, true, false, 1, 2, 0},
      {"--decimal-comma with blanks",
       "time_us current_kA\n" + TenLines([](int i) { return std::to_string(i) + ",5 2,5"; }), comma,
       9.5e-6, 2500, false, true, false, 1, 2, 0},
      {"Tektronix TDS two blocks", tek, plain, 9e-7, 0.10, true, false, true, 4, 5, 5},
      {"newer scope: keys, then TIME,CH1,CH2",
       "Model,MSO44\nVertical Units,V\nHorizontal Units,S\nProbe Attenuation,10\nTIME,CH1,CH2\n" +
           TenLines([](int i) { return std::to_string(i) + "e-6,0.5," + std::to_string(i); }),
       byName, 9e-6, 9, true, false, false, 1, 3, 3},
      {"--columns by number, units from the header",
       "time_us,ch1_kA,ch2_mA\n" +
           TenLines([](int i) { return std::to_string(i) + ",7," + std::to_string(i); }),
       byNumber, 9e-6, 9e-3, false, false, false, 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentTrace t;
    std::string error;
    ASSERT_EQ(ReadWith(c.text, c.options, &t, &error), TraceRead::kRead) << error;
    ASSERT_EQ(t.times.size(), 10u);
    EXPECT_DOUBLE_EQ(t.times[9], c.time9);
    EXPECT_DOUBLE_EQ(t.currents[9], c.value9);
    EXPECT_EQ(t.volts, c.volts);
    EXPECT_EQ(t.decimalComma, c.decimalComma);
    EXPECT_EQ(t.twoBlocks, c.twoBlocks);
    EXPECT_EQ(t.timeColumn, c.timeColumn);
    EXPECT_EQ(t.valueColumn, c.valueColumn);
    EXPECT_EQ(t.preamble.size(), c.preambleKeys);
  }
}

// The choices the reader cannot make alone, and lines that --columns cannot use: each
// refusal names the line and the option that settles it.
TEST(CurrentTrace, ColumnsAndDecimalsRefusals) {
  struct Case {
    std::string text, columns;
    DecimalMark decimals;
    std::string message;
  };
  const std::string threeColumns =
      "time_us,a_kA,b_kA\n" + TenLines([](int i) { return std::to_string(i) + ",1,2"; });
  const Case cases[] = {
      {"time_us;current_kA\n1,5;1,25\n", "", DecimalMark::kPoint,
       "scope.csv:2: 4 fields; the trace needs two, a time and a current: \"1,5;1,25\"; --columns "
       "T,I picks two (a decimal comma is not read"},
      {threeColumns + "11,1\n", "1,3", DecimalMark::kAuto,
       "scope.csv:12: 2 fields; --columns picks columns 1 and 3: \"11,1\""},
      {threeColumns, "time,c_kA", DecimalMark::kAuto,
       "scope.csv:2: --columns time,c_kA: no line before the first number names the column "
       "\"c_kA\""},
      {threeColumns, "2,2", DecimalMark::kAuto, "--columns 2,2: give T,I"},
      // A line of the two-block layout's data that is cut short.
      {"Vertical Units,V,,0,1\nHorizontal Units,s,,1,2\n,,,2\n", "", DecimalMark::kAuto,
       "scope.csv:3: 4 fields; the two-block layout of a scope's export has its data in columns 4 "
       "and 5: \",,,2\""},
      {"time_us,current_kA\n1,1\n1,2\n3,3\n", "", DecimalMark::kAuto,
       "scope.csv:3: the time 1 does not increase (the point before is at 1); --sort sorts the "
       "points by time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    TraceReadOptions options;
    options.columns = c.columns;
    options.decimals = c.decimals;
    CurrentTrace t;
    std::string error;
    EXPECT_EQ(ReadWith(c.text, options, &t, &error), TraceRead::kRefused);
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
  }
}

// --sort: a digitized trace's back-step is put in its place, points at one time are
// averaged, and the trace says how many were moved and merged.
TEST(CurrentTrace, SortMovesBackStepsAndMergesEqualTimes) {
  TraceReadOptions options;
  options.sort = true;
  CurrentTrace t;
  std::string error;
  const std::string text =
      "time_us,current_A\n1,1\n2,2\n4,4\n3,3\n5,5\n5,7\n6,6\n7,7\n8,8\n9,9\n10,10\n";
  ASSERT_EQ(ReadWith(text, options, &t, &error), TraceRead::kRead) << error;
  ASSERT_EQ(t.times.size(), 10u);
  for (size_t i = 0; i < t.times.size(); ++i) EXPECT_DOUBLE_EQ(t.times[i], (i + 1) * 1e-6);
  EXPECT_DOUBLE_EQ(t.currents[2], 3);
  EXPECT_EQ(t.lines[2], 5);
  EXPECT_DOUBLE_EQ(t.currents[4], 6);  // (5 + 7) / 2
  EXPECT_EQ(t.movedPoints, 1u);
  EXPECT_EQ(t.mergedPoints, 1u);
}

// A byte order mark before a file without a header, and lines ended by CR alone: every
// point is read, with the line numbers an editor shows.
TEST(CurrentTrace, ByteOrderMarkAndLineEnds) {
  const CurrentTrace bom = Parsed("\xEF\xBB\xBF" + TenPoints(","), {1e-6, 1});
  ASSERT_EQ(bom.times.size(), 10u);
  EXPECT_DOUBLE_EQ(bom.times[0], 1e-6);
  EXPECT_EQ(bom.lines[0], 1);
  std::string cr = "time_us,current_A\r" + TenPoints(",");
  for (char& c : cr)
    if (c == '\n') c = '\r';
  const CurrentTrace t = Parsed(cr);
  ASSERT_EQ(t.times.size(), 10u);
  EXPECT_EQ(t.lines[9], 11);
  EXPECT_DOUBLE_EQ(t.currents[9], 100);
  // CR LF stays one line end, also when a block of a file ends between the two.
  TempDirectory dir("trace");
  std::string crlf = "\xEF\xBB\xBFtime_us,current_A\r\n";
  for (int i = 1; i <= 200000; ++i) crlf += std::to_string(i) + ",1\r\n";
  WriteWholeFile(dir.File("crlf.csv"), crlf);
  CurrentTrace read;
  std::string error;
  ASSERT_EQ(ReadTraceFile(dir.File("crlf.csv"), {}, &read, &error), TraceRead::kRead) << error;
  ASSERT_EQ(read.times.size(), 200000u);
  EXPECT_EQ(read.lines.back(), 200001);
  EXPECT_DOUBLE_EQ(read.times.back(), 0.2);
}

// The reader asks whether to go on every kTracePollLines lines (and after every block
// of a file), and ends when told to.
TEST(CurrentTrace, EndsWhenInterrupted) {
  int polls = 0;
  TraceReadOptions options;
  options.interrupted = [&polls] { return ++polls == 3; };
  CurrentTrace trace;
  std::string error;
  const std::string text = Points(10 * kTracePollLines);
  EXPECT_EQ(ParseTrace(text, "scope.csv", options, &trace, &error), TraceRead::kInterrupted);
  EXPECT_EQ(polls, 3);
  EXPECT_TRUE(trace.times.empty());
  options.interrupted = [&polls] {
    ++polls;
    return false;
  };
  polls = 0;
  ASSERT_EQ(ParseTrace(text, "scope.csv", options, &trace, &error), TraceRead::kRead);
  EXPECT_EQ(polls, 10);
  TempDirectory dir("trace");
  WriteWholeFile(dir.File("t.csv"), text);
  options.interrupted = [] { return true; };
  EXPECT_EQ(ReadTraceFile(dir.File("t.csv"), options, &trace, &error), TraceRead::kInterrupted);
}

TEST(CurrentTrace, DamagedFiles) {
  auto check = [](const std::string& text) {
    CurrentTrace t;
    std::string error;
    if (ParseTrace(text, "scope.csv", {}, &t, &error) == TraceRead::kRead) {
      ASSERT_GE(t.times.size(), kMinTracePoints);
      for (size_t i = 0; i < t.times.size(); ++i) {
        ASSERT_EQ(TraceTimeProblem(t.times[i]), "");
        ASSERT_EQ(TraceCurrentProblem(t.currents[i]), "");
        if (i > 0) {
          ASSERT_GT(t.times[i], t.times[i - 1]);
        }
      }
    } else {
      ASSERT_EQ(error.substr(0, 9), "scope.csv");
      ASSERT_EQ(error.find('\n'), std::string::npos);
    }
  };
  const std::string good = "# export\ntime_us;current_kA\r\n" + TenPoints("; ") + "1e1,5\n";
  for (size_t n = 0; n <= good.size(); ++n) check(good.substr(0, n));
  std::mt19937 engine(5);
  const std::string alphabet = "0123456789.,;e-+ \t\n\r#_usAk\"x";
  for (int round = 0; round < 2000; ++round) {
    std::string text = round % 2 ? "time_us,current_A\n" : "";
    const size_t length = engine() % 300;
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
  ASSERT_EQ(ReadTraceFile(dir.File("t.csv"), {}, &back, &error), TraceRead::kRead) << error;
  ASSERT_EQ(back.times.size(), t.times.size());
  for (size_t i = 0; i < t.times.size(); ++i) {
    EXPECT_DOUBLE_EQ(back.times[i], t.times[i]);
    EXPECT_EQ(back.currents[i], t.currents[i]);
  }
  EXPECT_EQ(ReadTraceFile(dir.File("missing.csv"), {}, &back, &error), TraceRead::kRefused);
  EXPECT_NE(error.find("cannot read the trace"), std::string::npos);
}

}  // namespace

}  // namespace micropinch
