#include "console/output_channels.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/capturing_text_sink.h"
#include "support/memory_byte_sink.h"

namespace micropinch {

namespace {

class OutputChannelsTest : public testing::Test {
 protected:
  OutputChannelsTest() { channels.AttachScreen(); }
  // Every test: the channels opened, wrote and closed each device in order.
  void TearDown() override {
    EXPECT_EQ(printer.misuse, "");
    EXPECT_EQ(resultsFile.misuse, "");
  }

  // A results row the way the run loop writes it: the screen text on the console, then
  // the same text copied to the channel Out selects.
  void Row(const std::string& text) {
    stream.Write(text);
    stream.EndLine();
    channels.CopyToOutChannel([&](TextStream& out) {
      out.Write(text);
      out.EndLine();
    });
  }
  void RowsWithOut(int16_t out, std::initializer_list<const char*> rows) {
    parameters.Out = out;
    for (const char* row : rows) Row(row);
  }

  const std::string& Results() const { return resultsFile.bytes; }
  bool ResultsFileTouched() const { return resultsFile.opens + resultsFile.creates > 0; }
  int ConsoleLinesStartingWith(std::string_view start) const {
    int count = 0;
    std::string_view text = console.text();
    for (size_t begin = 0; begin < text.size();) {
      const size_t end = text.find('\n', begin);
      if (text.substr(begin).starts_with(start)) ++count;
      begin = end == std::string_view::npos ? text.size() : end + 1;
    }
    return count;
  }
  int FailureLines() const { return ConsoleLinesStartingWith("micropinch: cannot "); }
  void ExpectBackOnConsole() {
    EXPECT_EQ(channels.target(), OutputTarget::kConsole);
    EXPECT_EQ(stream.target(), &console);
  }

  PinchParameters parameters;
  TextStream stream;
  CapturingTextSink console;
  MemoryByteSink printer{"LPT1.PRN"};
  MemoryByteSink resultsFile{"PZ41.OUT"};
  OutputChannels channels{parameters, stream, &console, printer, resultsFile};
};

TEST_F(OutputChannelsTest, OutOtherThan2And3OpensNothing) {
  for (int16_t out : {0, 1, 4, -1, -2, 32767}) {
    parameters.Out = out;
    bool written = false;
    channels.CopyToOutChannel([&](TextStream&) { written = true; });
    EXPECT_FALSE(written) << "Out = " << out;
    EXPECT_EQ(channels.SelectedChannel(), OutputTarget::kConsole) << "Out = " << out;
  }
  EXPECT_EQ(printer.opens, 0);
  EXPECT_FALSE(ResultsFileTouched());
  EXPECT_FALSE(channels.resultsFileOpened());
  ExpectBackOnConsole();
}

TEST_F(OutputChannelsTest, PrinterGetsEachBlockOpenedAndClosedWithCrLf) {
  RowsWithOut(2, {"row 1", "row 2"});
  EXPECT_EQ(printer.bytes, "row 1\r\nrow 2\r\n");
  EXPECT_EQ(printer.opens, 2);
  EXPECT_EQ(printer.closes, 2);
  EXPECT_FALSE(printer.isOpen());
  EXPECT_EQ(console.text(), "row 1\nrow 2\n");  // the screen text only, no failure
  EXPECT_FALSE(ResultsFileTouched());
  ExpectBackOnConsole();
}

TEST_F(OutputChannelsTest, FirstResultsBlockEmptiesTheFileLaterOnesAppend) {
  resultsFile.bytes = "a previous run\r\n";
  parameters.Out = 3;
  Row("row 1");
  EXPECT_TRUE(channels.resultsFileOpened());
  EXPECT_EQ(Results(), "row 1\r\n");  // complete once the block is closed
  EXPECT_FALSE(resultsFile.isOpen());
  Row("row 2");
  EXPECT_EQ(Results(), "row 1\r\nrow 2\r\n");
  // File switched off and on again: still appended.
  RowsWithOut(1, {"row 3"});
  RowsWithOut(3, {"row 4"});
  EXPECT_EQ(Results(), "row 1\r\nrow 2\r\nrow 4\r\n");
  EXPECT_EQ(resultsFile.creates, 1);
  EXPECT_EQ(resultsFile.opens, 2);
  EXPECT_EQ(resultsFile.closes, 3);
  EXPECT_EQ(console.text(), "row 1\nrow 2\nrow 3\nrow 4\n");
  EXPECT_EQ(printer.opens, 0);
  ExpectBackOnConsole();
}

TEST_F(OutputChannelsTest, ChangeOfOutMovesTheRowsWithTheNextBlock) {
  RowsWithOut(2, {"a"});
  RowsWithOut(3, {"b"});
  RowsWithOut(2, {"c"});
  RowsWithOut(3, {"d"});
  EXPECT_EQ(printer.bytes, "a\r\nc\r\n");
  EXPECT_EQ(Results(), "b\r\nd\r\n");
}

TEST_F(OutputChannelsTest, BlockLargerThanTheBufferArrivesWhole) {
  std::string line(1000, 'x');
  parameters.Out = 2;
  channels.CopyToOutChannel([&](TextStream& out) {
    for (int i = 0; i < 10; ++i) {
      out.Write(line);
      out.EndLine();
    }
  });
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += line + "\r\n";
  EXPECT_EQ(printer.bytes, expected);
  EXPECT_GT(printer.writes, 1);
  EXPECT_LE(printer.writes, 3);  // gathered, not one write per piece
}

TEST_F(OutputChannelsTest, AttachAndDetachByHand) {
  channels.DetachOutput();
  channels.AttachResultsFile();
  EXPECT_EQ(channels.target(), OutputTarget::kResultsFile);
  stream.Write("listing");
  stream.EndLine();
  channels.DetachOutput();
  EXPECT_EQ(channels.target(), OutputTarget::kNone);
  stream.Write("dropped");  // no target between detach and attach
  EXPECT_EQ(Results(), "listing\r\n");
  channels.AttachScreen();
  ExpectBackOnConsole();
  EXPECT_EQ(console.text(), "");
}

TEST_F(OutputChannelsTest, AttachWithoutDetachStillFinishesTheBlock) {
  channels.AttachPrinter();
  stream.Write("half a block");
  channels.AttachResultsFile();
  stream.Write("file");
  channels.AttachScreen();
  EXPECT_EQ(printer.bytes, "half a block");
  EXPECT_EQ(printer.closes, 1);
  EXPECT_EQ(Results(), "file");
}

TEST_F(OutputChannelsTest, WriterThatThrowsLeavesItsBlockInTheFile) {
  parameters.Out = 3;
  EXPECT_THROW(channels.CopyToOutChannel([](TextStream& out) {
    out.Write("partial");
    throw std::runtime_error("program ends");
  }),
               std::runtime_error);
  EXPECT_EQ(Results(), "partial");
  ExpectBackOnConsole();
}

TEST(OutputChannels, EndingTheChannelsFinishesAnAttachedBlock) {
  PinchParameters parameters;
  TextStream stream;
  MemoryByteSink printer;
  MemoryByteSink resultsFile;
  {
    OutputChannels channels(parameters, stream, nullptr, printer, resultsFile);
    channels.AttachResultsFile();
    stream.Write("last words");
  }
  EXPECT_EQ(resultsFile.bytes, "last words");
  EXPECT_FALSE(resultsFile.isOpen());
  EXPECT_EQ(resultsFile.misuse, "");
}

TEST_F(OutputChannelsTest, UnwritableResultsFileIsToldOnceAndTheConsoleGoesOn) {
  resultsFile.bytes = "a previous run\r\n";
  resultsFile.failOpen = true;  // as where a directory stands in the file's place
  resultsFile.openFailure = "Is a directory";
  RowsWithOut(3, {"row 1", "row 2", "row 3"});
  const std::string message =
      "micropinch: cannot write the results file PZ41.OUT: Is a directory\n";
  EXPECT_EQ(console.text(), "row 1\n" + message + "row 2\nrow 3\n");
  EXPECT_FALSE(channels.resultsFileOpened());
  EXPECT_EQ(resultsFile.creates, 3);  // each attach tried to empty it anew
  EXPECT_EQ(resultsFile.opens, 0);
  ExpectBackOnConsole();

  // Once the way is free, the first block that gets through empties the file.
  resultsFile.failOpen = false;
  RowsWithOut(3, {"row 4", "row 5"});
  EXPECT_EQ(Results(), "row 4\r\nrow 5\r\n");
  EXPECT_TRUE(channels.resultsFileOpened());
  EXPECT_EQ(resultsFile.creates, 4);
  EXPECT_EQ(resultsFile.opens, 1);
  EXPECT_EQ(FailureLines(), 1);
}

TEST_F(OutputChannelsTest, AResultsFileThatCannotBeOpenedIsNamedWithTheReason) {
  TextStream otherStream;
  MemoryByteSink lostFile{"missing/PZ41.OUT"};
  lostFile.failOpen = true;
  lostFile.openFailure = "No such file or directory";
  OutputChannels lost(parameters, otherStream, &console, printer, lostFile);
  parameters.Out = 3;
  lost.CopyToOutChannel([](TextStream& out) { out.Write("row"); });
  lost.CopyToOutChannel([](TextStream& out) { out.Write("row"); });
  EXPECT_EQ(
      console.text(),
      "micropinch: cannot write the results file missing/PZ41.OUT: No such file or directory\n");
  EXPECT_EQ(lostFile.bytes, "");
}

// A write that fails half way through the run: the rows before it stay in the file, and
// once the file can be written again the rows go on at its end.
TEST_F(OutputChannelsTest, FailingWriteLosesNothingWrittenBefore) {
  RowsWithOut(3, {"row 1", "row 2"});
  resultsFile.failWrite = true;
  resultsFile.writeFailure = "No space left on device";
  RowsWithOut(3, {"row 3", "row 4"});
  EXPECT_EQ(FailureLines(), 1);
  EXPECT_EQ(ConsoleLinesStartingWith(
                "micropinch: cannot write the results file PZ41.OUT: No space left on device"),
            1);
  EXPECT_FALSE(resultsFile.isOpen());  // closed after the failing blocks too
  resultsFile.failWrite = false;
  RowsWithOut(3, {"row 5"});
  EXPECT_EQ(Results(), "row 1\r\nrow 2\r\nrow 5\r\n");
  EXPECT_EQ(console.text().find("row 1\nrow 2\nrow 3\n"), 0u);
  ExpectBackOnConsole();
}

struct PrinterFault {
  const char* name;
  bool MemoryByteSink::*flag;
  const char* message;
  int closesPerFailingBlock;
};

TEST_F(OutputChannelsTest, FailingPrinterIsToldOncePerEpisode) {
  const PrinterFault faults[] = {
      {"open", &MemoryByteSink::failOpen, "micropinch: cannot print on LPT1.PRN: printer not ready",
       0},
      {"write", &MemoryByteSink::failWrite, "micropinch: cannot print on LPT1.PRN: out of paper",
       1},
      {"close", &MemoryByteSink::failClose, "micropinch: cannot print on LPT1.PRN: printer gone",
       1},
  };
  for (const PrinterFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    MemoryByteSink device{"LPT1.PRN"};
    device.openFailure = "printer not ready";
    device.writeFailure = "out of paper";
    device.closeFailure = "printer gone";
    CapturingTextSink screen;
    TextStream out;
    OutputChannels printing(parameters, out, &screen, device, resultsFile);
    printing.AttachScreen();
    parameters.Out = 2;
    auto row = [&](const char* text) {
      out.Write(text);
      out.EndLine();
      printing.CopyToOutChannel([&](TextStream& o) {
        o.Write(text);
        o.EndLine();
      });
    };
    row("ok 1");
    device.*fault.flag = true;
    row("bad 1");
    row("bad 2");
    EXPECT_EQ(screen.text(), std::string("ok 1\nbad 1\n") + fault.message + "\nbad 2\n");
    EXPECT_EQ(device.closes, 1 + 2 * fault.closesPerFailingBlock);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(out.target(), &screen);
    // Switched off and on while the printer still fails: told again.
    parameters.Out = 1;
    row("screen only");
    parameters.Out = 2;
    row("bad 3");
    // Working again for a block, failing again afterwards: a new episode.
    device.*fault.flag = false;
    row("ok 2");
    device.*fault.flag = true;
    row("bad 4");
    row("bad 5");
    device.*fault.flag = false;
    int told = 0;
    for (size_t at = screen.text().find(fault.message); at != std::string::npos;
         at = screen.text().find(fault.message, at + 1)) {
      ++told;
    }
    EXPECT_EQ(told, 3);
    // What reached the printer before each failure is still there.
    EXPECT_EQ(device.bytes.find("ok 1\r\n"), 0u);
    EXPECT_NE(device.bytes.find("ok 2\r\n"), std::string::npos);
    EXPECT_EQ(device.misuse, "");
    parameters.Out = 0;
  }
}

// The lines the end of the run writes on the console: what follows `text` there.
std::string After(const std::string& all, const std::string& text) {
  const size_t at = all.rfind(text);
  return at == std::string::npos ? "(not found: " + text + ")" : all.substr(at + text.size());
}

TEST_F(OutputChannelsTest, AWholeRunEndsBothJobsAndLosesNothing) {
  RowsWithOut(3, {"row 1"});
  RowsWithOut(2, {"row 2", "summary"});
  channels.FinishRun();
  EXPECT_EQ(printer.finishes, 1);
  EXPECT_EQ(resultsFile.finishes, 1);
  EXPECT_FALSE(channels.outputLost());
  EXPECT_EQ(console.text(), "row 1\nrow 2\nsummary\n");
  ExpectBackOnConsole();
}

// The failures have scrolled away with the table: the end of the run repeats each one,
// once, below the summary, however many episodes it had.
TEST_F(OutputChannelsTest, TheEndOfTheRunRepeatsEachFailureOnceBelowTheSummary) {
  printer.failWrite = true;
  printer.writeFailure = "No space left on device";
  resultsFile.failOpen = true;
  resultsFile.openFailure = "Is a directory";
  RowsWithOut(2, {"row 1", "row 2"});
  RowsWithOut(3, {"row 3"});
  RowsWithOut(2, {"row 4"});  // a second episode of the same failure
  printer.failWrite = false;
  RowsWithOut(2, {"summary"});
  const std::string printerLine = "micropinch: cannot print on LPT1.PRN: No space left on device\n";
  const std::string fileLine =
      "micropinch: cannot write the results file PZ41.OUT: Is a directory\n";
  EXPECT_EQ(FailureLines(), 3);  // told as they happened
  channels.FinishRun();
  EXPECT_EQ(After(console.text(), "summary\n"), printerLine + fileLine);
  EXPECT_TRUE(channels.outputLost());
  EXPECT_EQ(channels.failures().size(), 2u);
}

// A printer that fails first at the summary's own block (a command that ended while the
// rows still fitted into its pipe) has its line told right below the summary already:
// the end of the run does not tell it a second time there.
TEST_F(OutputChannelsTest, AFailureMetAtTheSummaryStandsBelowItOnce) {
  RowsWithOut(2, {"row 1", "row 2"});
  printer.failWrite = true;
  printer.writeFailure = "Broken pipe";
  RowsWithOut(2, {"summary"});
  channels.FinishRun();
  EXPECT_EQ(After(console.text(), "summary\n"),
            "micropinch: cannot print on LPT1.PRN: Broken pipe\n");
  EXPECT_TRUE(channels.outputLost());
}

// But a failure met at a row, with rows on the console alone after it (Out switched to
// 1), has scrolled away and is told again below the summary.
TEST_F(OutputChannelsTest, AFailureFollowedByConsoleRowsIsToldAgainBelowTheSummary) {
  printer.failWrite = true;
  printer.writeFailure = "Broken pipe";
  RowsWithOut(2, {"row 1"});
  RowsWithOut(1, {"row 2", "summary"});
  channels.FinishRun();
  EXPECT_EQ(After(console.text(), "summary\n"),
            "micropinch: cannot print on LPT1.PRN: Broken pipe\n");
}

// A job that turns out to have failed only at its end (a printer command that ended
// with an error) is told after the summary, once.
TEST_F(OutputChannelsTest, AJobThatFailsAtItsEndIsToldOnceAfterTheSummary) {
  printer.failFinish = true;
  printer.finishFailure = "the command failed with exit status 1";
  RowsWithOut(2, {"row 1", "summary"});
  EXPECT_FALSE(channels.outputLost());
  channels.FinishRun();
  EXPECT_EQ(After(console.text(), "summary\n"),
            "micropinch: cannot print on LPT1.PRN: the command failed with exit status 1\n");
  EXPECT_TRUE(channels.outputLost());
}

// Batch mode: the failures go to standard error, each told once as it happens, and
// the console's text (the data on standard output) holds only what the run wrote.
TEST_F(OutputChannelsTest, FailuresToldOnAnotherSinkStayOutOfTheConsole) {
  CapturingTextSink errors;
  channels.TellFailuresOn(&errors);
  printer.failOpen = true;
  resultsFile.failFinish = true;
  resultsFile.finishFailure = "lost";
  RowsWithOut(2, {"row 1", "row 2"});
  RowsWithOut(3, {"summary"});
  EXPECT_EQ(errors.text(), "micropinch: cannot print on LPT1.PRN: device not ready\n");
  channels.FinishRun();
  EXPECT_EQ(console.text(), "row 1\nrow 2\nsummary\n");
  EXPECT_EQ(errors.text(),
            "micropinch: cannot print on LPT1.PRN: device not ready\n"
            "micropinch: cannot write the results file PZ41.OUT: lost\n");
  EXPECT_TRUE(channels.outputLost());
}

}  // namespace

}  // namespace micropinch
