#include "console/console.h"

#include <gtest/gtest.h>

#include "host/program_exit.h"
#include "support/scripted_console.h"

namespace micropinch {

namespace {

class ConsoleTest : public testing::Test, protected ScriptedConsole {};

TEST_F(ConsoleTest, KeysWithoutACharacterCodeGiveALeadThenTheScanCode) {
  keys.Extended(scan::kUp).Key('a').Extended(scan::kF10);
  EXPECT_EQ(console.GetKey(), 0);
  EXPECT_TRUE(console.KeyWaiting());  // the scan code is owed
  EXPECT_EQ(console.GetKey(), 72);
  EXPECT_EQ(console.GetKeyChar(), 'a');
  EXPECT_EQ(console.GetKeyChar(), 27);
  EXPECT_EQ(console.GetKeyChar(), 68);
}

TEST_F(ConsoleTest, KeyWaitingDoesNotTakeTheKey) {
  keys.HoldPolls(2).Key('e');
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_EQ(console.GetKeyChar(), 'e');
  EXPECT_FALSE(console.KeyWaiting());
}

TEST_F(ConsoleTest, GetKeyDoesNotEcho) {
  keys.Key('q');
  console.GetKey();
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(sink.transcript, "");
}

TEST_F(ConsoleTest, CtrlCEndsTheProgramFromAnyRead) {
  keys.Key(kCtrlC);
  try {
    console.KeyWaiting();
    FAIL() << "Ctrl-C must end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.exitCode(), 130);
  }
}

TEST_F(ConsoleTest, EndedInputEndsTheProgram) {
  try {
    console.GetKey();
    FAIL() << "no key can come";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.exitCode(), 1);
  }
}

TEST_F(ConsoleTest, LineInputEchoesAndEdits) {
  // Backspace deletes the last character, ESC clears the line, cursor keys are no part
  // of it; Enter ends the line and moves to the next row.
  console.Write("=? ");
  keys.Type("12x").Key(8).Type("3").Extended(scan::kLeft).Type("4").Key(27).Type("7.5 more\n");
  EXPECT_EQ(console.ReadTextLine(), "7.5 more");
  EXPECT_EQ(Row(1), "=? 7.5 more");
  EXPECT_EQ(console.screen().CursorRow(), 2);
  EXPECT_EQ(console.screen().CursorColumn(), 1);
  EXPECT_EQ(sink.transcript, "=? 7.5 more\n");
}

TEST_F(ConsoleTest, LineInputKeepsAtMost126Characters) {
  keys.Type(std::string(130, 'a')).Key(8).Type("b\n");
  std::string line = console.ReadTextLine();
  EXPECT_EQ(line, std::string(125, 'a') + "b");
  EXPECT_EQ(Row(1), std::string(80, 'a'));
  EXPECT_EQ(Row(2), std::string(45, 'a') + "b");
}

TEST_F(ConsoleTest, LineInputEchoesBytesBeyondAsciiAsQuestionMarksAndKeepsThem) {
  // A UTF-8 character arrives as a key per byte: each shows as one "?" (the screen is
  // what the terminal shows), and Backspace takes back one byte and one cell.
  const std::string eAcute = "\xc3\xa9", fullwidthFive = "\xef\xbc\x95";
  console.Write("=? ");
  keys.Type(eAcute + "1 " + fullwidthFive).Key(8).Type("\n");
  EXPECT_EQ(console.ReadTextLine(), eAcute + "1 " + fullwidthFive.substr(0, 2));
  EXPECT_EQ(Row(1), "=? ??1 ??");
  EXPECT_EQ(sink.transcript, "=? " + eAcute + "1 " + fullwidthFive.substr(0, 2) + "\n");
}

TEST_F(ConsoleTest, BackspaceGoesBackOverAWrappedLine) {
  console.PlaceCursor(79, 1);
  keys.Type("xyz").Key(8).Key(8).Type("Q\n");
  EXPECT_EQ(console.ReadTextLine(), "xQ");
  EXPECT_EQ(Row(1), std::string(78, ' ') + "xQ");
  EXPECT_EQ(Row(2), "");
}

TEST_F(ConsoleTest, ReadNumberLineSkipsEmptyLinesAndDropsTheRest) {
  keys.Type("\n   \n  -1.5e2 and more\n42\n");
  NumberEntry e = console.ReadNumberLine();
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(e.value, -150);
  EXPECT_EQ(console.ReadNumberLine().value, 42);  // the rest of the first line was dropped
}

TEST_F(ConsoleTest, ReadNumberLineReportsAWordThatIsNoNumber) {
  keys.Type("ten 10\n");
  NumberEntry e = console.ReadNumberLine();
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.word, "ten");
  EXPECT_EQ(keys.remaining(), 0u);  // the whole line was taken
}

struct ViewCase {
  unsigned char scan;
  const char* row5;  // the window's first row after the key
};

TEST_F(ConsoleTest, PageKeysMoveTheWindowOverTheKeptRowsAndTheTranscriptGetsNothing) {
  // 70 lines in the window of rows 5..25 with a prompt on row 25: 50 rows scrolled away,
  // a page is the 20 rows above the prompt.
  ScrolledRows kept(600);
  console.SetTextWindow(1, 5, 79, 25);
  console.KeepScrolledRows(&kept);
  for (int i = 1; i <= 70; ++i) {
    console.Write("row " + std::to_string(i));
    console.EndLine();
  }
  console.Write("prompt : ");
  const std::string transcript = sink.transcript;
  const ViewCase steps[] = {
      {scan::kPageUp, "row 31"},   {scan::kPageUp, "row 11"},   {scan::kPageUp, "row 1"},
      {scan::kPageDown, "row 21"}, {scan::kEnd, "row 51"},      {scan::kHome, "row 1"},
      {scan::kPageDown, "row 21"}, {scan::kPageDown, "row 41"}, {scan::kPageDown, "row 51"},
  };
  for (const ViewCase& step : steps) {
    EXPECT_TRUE(console.ScrollWindowView(step.scan)) << int(step.scan);
    EXPECT_EQ(Row(5), step.row5) << int(step.scan);
    EXPECT_EQ(Row(25), "prompt :") << int(step.scan);
  }
  console.ScrollWindowView(scan::kHome);
  for (unsigned char other : {scan::kUp, scan::kDown, scan::kF1, scan::kDelete}) {
    EXPECT_FALSE(console.ScrollWindowView(other)) << int(other);
    EXPECT_EQ(Row(5), "row 1") << int(other);
  }
  EXPECT_EQ(sink.transcript, transcript);
}

TEST_F(ConsoleTest, BellReachesTheBackendAndLeavesNoCell) {
  console.Write("ding\a");
  EXPECT_EQ(sink.bells, 1);
  EXPECT_EQ(Row(1), "ding");
}

TEST_F(ConsoleTest, ScreenIsPresentedBeforeWaitingForAKey) {
  console.Write("prompt");
  keys.Key('x');
  console.GetKey();
  EXPECT_GE(sink.presents, 1);
}

TEST(ConsoleTiming, AsksTheKeySourceAtMostOncePerPollInterval) {
  ScriptedKeys keys;
  RecordingSink sink;
  Console console(keys, sink, ConsoleTiming{std::chrono::hours(1), std::chrono::hours(1)});
  for (int i = 0; i < 1000; ++i) console.KeyWaiting();
  EXPECT_EQ(keys.polls(), 1);
}

}  // namespace

}  // namespace micropinch
