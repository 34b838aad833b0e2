#include "console/output_channels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "support/temp_directory.h"

namespace micropinch {

namespace fs = std::filesystem;

namespace {

// The console as a transcript: text, and "\n" for each line end.
class ConsoleTranscript : public TextSink {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void EndLine() override { text_ += '\n'; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A printer in memory that can be told to fail at opening, writing or closing.
class FakePrinter : public ByteSink {
 public:
  std::string bytes;  // everything that reached the paper
  int opens = 0;
  int writes = 0;
  int closes = 0;
  bool failOpen = false;
  bool failWrite = false;
  bool failClose = false;

  bool Open(std::string* error) override {
    ++opens;
    EXPECT_FALSE(open_) << "opened twice";
    if (failOpen) return Fail(error, "printer not ready");
    open_ = true;
    return true;
  }
  bool Write(std::string_view text, std::string* error) override {
    ++writes;
    EXPECT_TRUE(open_) << "written while closed";
    if (failWrite) return Fail(error, "out of paper");
    bytes += text;
    return true;
  }
  bool Close(std::string* error) override {
    ++closes;
    EXPECT_TRUE(open_) << "closed while closed";
    open_ = false;
    if (failClose) return Fail(error, "printer gone");
    return true;
  }
  std::string Name() const override { return "LPT1.PRN"; }
  bool isOpen() const { return open_; }

 private:
  static bool Fail(std::string* error, const char* why) {
    *error = why;
    return false;
  }
  bool open_ = false;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class OutputChannelsTest : public testing::Test {
 protected:
  OutputChannelsTest() { channels.AttachScreen(); }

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

  fs::path ResultsPath() const { return directory.path / "PZ41.OUT"; }
  std::string Results() const { return ReadWholeFile(ResultsPath()); }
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
  int FailureLines() const { return ConsoleLinesStartingWith("cannot "); }
  void ExpectBackOnConsole() {
    EXPECT_EQ(channels.target(), OutputTarget::kConsole);
    EXPECT_EQ(stream.target(), &console);
  }

  TempDirectory directory;
  PinchParameters parameters;
  TextStream stream;
  ConsoleTranscript console;
  FakePrinter printer;
  OutputChannels channels{parameters, stream, &console, printer, directory.path};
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
  EXPECT_FALSE(fs::exists(ResultsPath()));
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
  EXPECT_FALSE(fs::exists(ResultsPath()));
  ExpectBackOnConsole();
}

TEST_F(OutputChannelsTest, FirstResultsBlockEmptiesTheFileLaterOnesAppend) {
  WriteFile(ResultsPath(), "a previous run\r\n");
  parameters.Out = 3;
  Row("row 1");
  EXPECT_TRUE(channels.resultsFileOpened());
  EXPECT_EQ(Results(), "row 1\r\n");  // complete on disk once the block is closed
  Row("row 2");
  EXPECT_EQ(Results(), "row 1\r\nrow 2\r\n");
  // File switched off and on again: still appended.
  RowsWithOut(1, {"row 3"});
  RowsWithOut(3, {"row 4"});
  EXPECT_EQ(Results(), "row 1\r\nrow 2\r\nrow 4\r\n");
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
  TempDirectory directory;
  PinchParameters parameters;
  TextStream stream;
  FakePrinter printer;
  {
    OutputChannels channels(parameters, stream, nullptr, printer, directory.path);
    channels.AttachResultsFile();
    stream.Write("last words");
  }
  EXPECT_EQ(ReadWholeFile(directory.path / "PZ41.OUT"), "last words");
}

TEST_F(OutputChannelsTest, UnwritableResultsFileIsToldOnceAndTheConsoleGoesOn) {
  fs::create_directory(ResultsPath());  // a directory where the file should be
  RowsWithOut(3, {"row 1", "row 2", "row 3"});
  const std::string message =
      "cannot write the results file " + ResultsPath().string() + ": Is a directory\n";
  EXPECT_EQ(console.text(), "row 1\n" + message + "row 2\nrow 3\n");
  EXPECT_FALSE(channels.resultsFileOpened());
  ExpectBackOnConsole();

  // Once the way is free, the first block that gets through creates the file.
  fs::remove(ResultsPath());
  RowsWithOut(3, {"row 4", "row 5"});
  EXPECT_EQ(Results(), "row 4\r\nrow 5\r\n");
  EXPECT_TRUE(channels.resultsFileOpened());
  EXPECT_EQ(FailureLines(), 1);
}

TEST_F(OutputChannelsTest, ResultsFileInAMissingDirectory) {
  TextStream otherStream;
  OutputChannels lost(parameters, otherStream, &console, printer, directory.path / "missing");
  parameters.Out = 3;
  lost.CopyToOutChannel([](TextStream& out) { out.Write("row"); });
  lost.CopyToOutChannel([](TextStream& out) { out.Write("row"); });
  EXPECT_EQ(console.text(), "cannot write the results file " +
                                (directory.path / "missing" / "PZ41.OUT").string() +
                                ": No such file or directory\n");
}

// A write that fails half way through the run: the rows before it stay in the file, and
// once the file can be written again the rows go on at its end.
TEST_F(OutputChannelsTest, FailingWriteLosesNothingWrittenBefore) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full, a device that is always full";
  RowsWithOut(3, {"row 1", "row 2"});
  const fs::path kept = directory.path / "kept";
  fs::rename(ResultsPath(), kept);
  fs::create_symlink("/dev/full", ResultsPath());
  RowsWithOut(3, {"row 3", "row 4"});
  EXPECT_EQ(FailureLines(), 1);
  EXPECT_EQ(ConsoleLinesStartingWith("cannot write the results file " + ResultsPath().string() +
                                     ": No space left on device"),
            1);
  fs::remove(ResultsPath());
  fs::rename(kept, ResultsPath());
  RowsWithOut(3, {"row 5"});
  EXPECT_EQ(Results(), "row 1\r\nrow 2\r\nrow 5\r\n");
  EXPECT_EQ(console.text().find("row 1\nrow 2\nrow 3\n"), 0u);
  ExpectBackOnConsole();
}

struct PrinterFault {
  const char* name;
  bool FakePrinter::*flag;
  const char* message;
  int closesPerFailingBlock;
};

TEST_F(OutputChannelsTest, FailingPrinterIsToldOncePerEpisode) {
  const PrinterFault faults[] = {
      {"open", &FakePrinter::failOpen, "cannot print on LPT1.PRN: printer not ready", 0},
      {"write", &FakePrinter::failWrite, "cannot print on LPT1.PRN: out of paper", 1},
      {"close", &FakePrinter::failClose, "cannot print on LPT1.PRN: printer gone", 1},
  };
  for (const PrinterFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    FakePrinter device;
    ConsoleTranscript screen;
    TextStream out;
    OutputChannels printing(parameters, out, &screen, device, directory.path);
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
    parameters.Out = 0;
  }
}

}  // namespace

}  // namespace micropinch
