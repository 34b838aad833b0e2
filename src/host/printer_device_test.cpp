#include "host/printer_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/in_child.h"
#include "support/open_descriptors.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

namespace fs = std::filesystem;

class PrinterDeviceTest : public testing::Test {
 protected:
  bool PrintBlock(PrinterDevice& printer, std::string_view bytes, std::string* error) {
    return printer.Open(error) && printer.Write(bytes, error) && printer.Close(error);
  }
  TempDirectory temp_{"printer"};
  fs::path dir_ = temp_.path;
};

TEST_F(PrinterDeviceTest, AppendsEveryBlockAndNeverEmpties) {
  fs::path spool = dir_ / "LPT1.PRN";
  WriteWholeFile(spool, "earlier\r\n");
  PrinterDevice printer(spool.string());
  std::string error;
  ASSERT_TRUE(PrintBlock(printer, "row 1\r\n", &error)) << error;
  ASSERT_TRUE(PrintBlock(printer, std::string_view("\x1b*\x06\0\xff", 5), &error)) << error;
  EXPECT_EQ(ReadWholeFile(spool), std::string("earlier\r\nrow 1\r\n\x1b*\x06\0\xff", 21));
}

// The spool file stays open for the job: once the first blocks have opened it and
// looked its name up, a block opens nothing while the name names the file, and the end
// of the job closes what the job opened.
TEST_F(PrinterDeviceTest, ASpoolFileStaysOpenForTheJob) {
  fs::path spool = dir_ / "LPT1.PRN";
  PrinterDevice printer(spool.string());
  std::string error;
  const int before = OpenDescriptors();
  ASSERT_TRUE(PrintBlock(printer, "row 1\r\n", &error)) << error;
  ASSERT_TRUE(PrintBlock(printer, "row 2\r\n", &error)) << error;
  const int open = OpenDescriptors();
  EXPECT_GT(open, before);
  ASSERT_TRUE(printer.Open(&error)) << error;
  EXPECT_EQ(OpenDescriptors(), open);
  ASSERT_TRUE(printer.Write("row 3\r\n", &error) && printer.Close(&error)) << error;
  EXPECT_EQ(OpenDescriptors(), open);
  EXPECT_EQ(ReadWholeFile(spool), "row 1\r\nrow 2\r\nrow 3\r\n");
  ASSERT_TRUE(printer.Finish(&error)) << error;
  EXPECT_EQ(OpenDescriptors(), before);
}

// A spool file taken away to be printed (moved, or removed) is not written to again: the
// next block starts a new file of the name.
TEST_F(PrinterDeviceTest, ASpoolFileMovedAwayIsFollowedByANewOne) {
  fs::path spool = dir_ / "LPT1.PRN";
  PrinterDevice printer(spool.string());
  std::string error;
  ASSERT_TRUE(PrintBlock(printer, "job 1\r\n", &error)) << error;
  fs::rename(spool, dir_ / "taken");
  ASSERT_TRUE(PrintBlock(printer, "job 2\r\n", &error)) << error;
  fs::remove(spool);
  ASSERT_TRUE(PrintBlock(printer, "job 3\r\n", &error)) << error;
  EXPECT_EQ(ReadWholeFile(dir_ / "taken"), "job 1\r\n");
  EXPECT_EQ(ReadWholeFile(spool), "job 3\r\n");
}

TEST_F(PrinterDeviceTest, NothingPrintedLeavesNoFile) {
  fs::path spool = dir_ / "LPT1.PRN";
  { PrinterDevice printer(spool.string()); }
  EXPECT_FALSE(fs::exists(spool));
}

TEST_F(PrinterDeviceTest, OneCommandTakesEveryBlock) {
  // "cat >" would empty its file if it were started again for the second block.
  fs::path out = dir_ / "piped";
  PrinterDevice printer("|cat > '" + out.string() + "'");
  std::string error;
  ASSERT_TRUE(PrintBlock(printer, "block 1\r\n", &error)) << error;
  ASSERT_TRUE(PrintBlock(printer, "block 2\r\n", &error)) << error;
  ASSERT_TRUE(printer.Finish(&error)) << error;
  EXPECT_EQ(ReadWholeFile(out), "block 1\r\nblock 2\r\n");
}

TEST_F(PrinterDeviceTest, AFailingCommandIsReported) {
  PrinterDevice printer("|cat > /dev/null; exit 3");
  std::string error;
  EXPECT_TRUE(PrintBlock(printer, "x", &error)) << error;
  EXPECT_FALSE(printer.Finish(&error));
  EXPECT_NE(error.find("exit status 3"), std::string::npos) << error;
}

TEST_F(PrinterDeviceTest, ACommandThatStopsReadingGivesAWriteError) {
  PrinterDevice printer("|exit 0");
  std::string error;
  ASSERT_TRUE(printer.Open(&error)) << error;
  usleep(100000);  // let the command end
  std::string block(1 << 16, 'x');
  bool wrote = printer.Write(block, &error) && printer.Close(&error);
  EXPECT_FALSE(wrote && printer.Write(block, &error) && printer.Close(&error));
  EXPECT_FALSE(error.empty());
}

TEST_F(PrinterDeviceTest, ATargetThatCannotBeOpenedIsReported) {
  PrinterDevice printer(dir_.string());  // a directory
  std::string error;
  EXPECT_FALSE(printer.Open(&error));
  EXPECT_EQ(error, "Is a directory");  // the reason alone: the line that tells it names it
  EXPECT_FALSE(printer.Write("x", &error));
  EXPECT_TRUE(printer.Close(&error));  // nothing open: nothing to close
}

// One block the way the output channels print it, in a job of its own: the first
// failure that any call met, empty when the job worked.
std::string PrintJob(PrinterDevice& printer, std::string_view bytes) {
  std::string failure, error;
  if (printer.Open(&failure)) {
    printer.Write(bytes, &failure);
    if (!printer.Close(&error) && failure.empty()) failure = error;
  }
  if (!printer.Finish(&error) && failure.empty()) failure = error;
  return failure;
}

// What the shell says about a command it cannot find, in its own words.
std::string ShellSaysNotFound(const std::string& command) {
  std::string said;
  if (std::FILE* shell = ::popen(("sh -c " + command + " 2>&1").c_str(), "r")) {
    char line[256];
    if (std::fgets(line, sizeof line, shell)) said = line;
    ::pclose(shell);
  }
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  return said;
}

// Runs a print job in a child whose standard output and error are a file, and says
// what went wrong: the job's failure when it was not `expected`, or what the command
// put on the program's own output.
std::string JobInChild(const std::string& target, const std::string& expected,
                       const fs::path& stray) {
  return InChild(std::chrono::seconds(30), [&]() -> std::string {
    const int file = ::open(stray.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0) return "cannot catch the output";
    ::dup2(file, STDOUT_FILENO);
    ::dup2(file, STDERR_FILENO);
    PrinterDevice printer(target);
    const std::string failure = PrintJob(printer, "row 1\r\nrow 2\r\n");
    if (failure != expected) return "failure '" + failure + "'";
    const std::string onOurOutput = ReadWholeFile(stray);
    return onOurOutput.empty() ? "" : "on the program's output: " + onOurOutput;
  });
}

// A command's own output never reaches the program's standard output or error, where
// the full-screen display is; when it fails, its last line is part of the reason.
TEST_F(PrinterDeviceTest, ACommandsEndIsJudgedAndItsOutputKeptOffTheScreen) {
  struct Case {
    std::string target, failure;
  };
  const Case cases[] = {
      {"|cat > /dev/null", ""},
      {"|cat > /dev/null; echo request id is lp-1", ""},
      {"|false", "the command failed with exit status 1"},
      {"|nonexistcmd",
       "the command failed with exit status 127: " + ShellSaysNotFound("nonexistcmd")},
      {"|echo on stdout; echo on stderr >&2; exit 2",
       "the command failed with exit status 2: on stderr"},
      {"|true", "the command ended before it had read everything"},
      {"|kill -9 $$", "the command was ended by signal 9"},
      // What the command said, in printable characters: its escapes shown, not sent.
      {"|printf 'bad \\033[2Jnews\\001\\344\\n' >&2; exit 2",
       "the command failed with exit status 2: bad \\x1b[2Jnews\\x01\\xe4"},
      // It never reads: the end of the job waits for it a few seconds, not for ever.
      {"|sleep 30", PrinterDevice::kCommandTookNothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JobInChild(c.target, c.failure, dir_ / "stray"), "") << c.target;
  }
}

TEST_F(PrinterDeviceTest, AFailedJobStartsItsCommandNoMoreButTheNextJobDoes) {
  const fs::path starts = dir_ / "starts";
  PrinterDevice printer("|echo started >> '" + starts.string() + "'; exit 3");
  auto block = [&printer](std::string* error) {
    const bool opened = printer.Open(error);
    if (!opened) return false;
    const bool written = printer.Write("row\r\n", error);
    std::string closing;
    const bool closed = printer.Close(&closing);
    if (written && !closed) *error = closing;
    return written && closed;
  };
  auto startsSoFar = [&starts] {
    const std::string log = ReadWholeFile(starts);
    return std::count(log.begin(), log.end(), '\n');
  };
  // The command fails at once; some blocks may reach the pipe before it has ended.
  std::string error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (block(&error) && std::chrono::steady_clock::now() < deadline) usleep(10000);
  EXPECT_EQ(error, "the command failed with exit status 3");
  for (int i = 0; i < 3; ++i) {
    error.clear();
    EXPECT_FALSE(block(&error));
    EXPECT_EQ(error, "the command failed with exit status 3");
  }
  EXPECT_TRUE(printer.Finish(&error)) << "told once, by the block that met it";
  EXPECT_EQ(startsSoFar(), 1);
  // A new job: the command runs again.
  EXPECT_EQ(PrintJob(printer, "row\r\n"), "the command failed with exit status 3");
  EXPECT_EQ(startsSoFar(), 2);
}

TEST_F(PrinterDeviceTest, ACommandThatTakesNothingFailsTheJobAndDoesNotHangIt) {
  EXPECT_EQ(InChild(std::chrono::seconds(30),
                    []() -> std::string {
                      PrinterDevice printer("|exec sleep 3");
                      std::string error;
                      if (!printer.Open(&error)) return "not opened: " + error;
                      if (printer.Write(std::string(1 << 20, 'x'), &error)) return "written";
                      if (error != kStalledTarget) return "write said: " + error;
                      printer.Close(&error);
                      error.clear();
                      if (printer.Open(&error)) return "the failed job opened again";
                      if (error != kStalledTarget) return "open said: " + error;
                      return printer.Finish(&error) ? "" : "told again: " + error;
                    }),
            "");
}

// The process group of a command that wrote its shell's process id to `pidFile`: ""
// when nothing of it is left and the shell has been reaped, else what is left. What the
// shell started belongs to the system's reaper once the shell has gone, so it is given
// a moment to be reaped there.
std::string WhatIsLeftOf(const fs::path& pidFile) {
  const pid_t shell = std::atoi(ReadWholeFile(pidFile).c_str());
  if (shell <= 0) return "no process id in " + pidFile.string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (::kill(-shell, 0) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-shell, SIGKILL);
      return "the command's process group still runs";
    }
    usleep(10000);
  }
  if (::waitpid(shell, nullptr, WNOHANG) != -1 || errno != ECHILD) return "not reaped";
  return "";
}

// A command whose job fails while it still runs is ended at the end of the job, with
// everything that its shell started, and reaped: one that never reads, and one whose
// pipe stays full.
TEST_F(PrinterDeviceTest, ACommandThatTakesNothingIsEndedWithItsWholeGroup) {
  struct Case {
    size_t bytes;
    std::string failure;
  };
  const Case cases[] = {
      {100, PrinterDevice::kCommandTookNothing},
      {1 << 20, kStalledTarget},
  };
  for (const Case& c : cases) {
    const fs::path pidFile = dir_ / "pid";
    fs::remove(pidFile);
    // The shell waits for its sleep, which keeps the pipe open and reads nothing.
    const std::string target = "|echo $$ > '" + pidFile.string() + "'; sleep 30";
    EXPECT_EQ(InChild(std::chrono::seconds(30),
                      [&]() -> std::string {
                        PrinterDevice printer(target);
                        const std::string failure = PrintJob(printer, std::string(c.bytes, 'x'));
                        if (failure != c.failure) return "failure '" + failure + "'";
                        return WhatIsLeftOf(pidFile);
                      }),
              "")
        << c.bytes << " bytes";
  }
}

// A command that has read its whole job but is still at work when the job ends (a
// spooler that talks to a slow printer) has taken the job, and is left to finish.
TEST_F(PrinterDeviceTest, ACommandThatHasReadTheWholeJobIsLeftToFinish) {
  const fs::path pidFile = dir_ / "pid";
  const std::string target = "|cat > /dev/null; echo $$ > '" + pidFile.string() + "'; sleep 30";
  EXPECT_EQ(InChild(std::chrono::seconds(30),
                    [&]() -> std::string {
                      PrinterDevice printer(target);
                      const std::string failure = PrintJob(printer, "row 1\r\n");
                      if (!failure.empty()) return "failure '" + failure + "'";
                      const pid_t shell = std::atoi(ReadWholeFile(pidFile).c_str());
                      if (shell <= 0 || ::kill(-shell, 0) != 0) return "it was ended";
                      ::kill(-shell, SIGKILL);
                      return "";
                    }),
            "");
}

// Whole writes to a spool file wait for the lock of another program that prints into
// it, and come after what it wrote under the lock; one that keeps the lock too long
// fails them.
TEST_F(PrinterDeviceTest, AWholeWriteTakesItsTurnInASharedSpoolFile) {
  const fs::path spool = dir_ / "LPT1.PRN";
  struct Case {
    int holdMs;
    std::string failure, printed;
  };
  const Case cases[] = {
      {300, "", "other 1\nother 2\ncopy"},
      {PrinterDevice::kLockWaitMs + 1500, PrinterDevice::kLockedByAnother, "other 1\nother 2\n"},
  };
  for (const Case& c : cases) {
    fs::remove(spool);
    int locked[2];
    ASSERT_EQ(::pipe(locked), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      const int fd = ::open(spool.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(fd, "other 1\n", 8) != 8) ::_exit(1);
      ::close(locked[1]);  // tells that it holds the lock
      ::usleep(static_cast<useconds_t>(c.holdMs) * 1000);
      ::_exit(::write(fd, "other 2\n", 8) == 8 ? 0 : 1);
    }
    ::close(locked[1]);
    char ignored;
    ASSERT_EQ(::read(locked[0], &ignored, 1), 0);
    ::close(locked[0]);
    PrinterDevice printer(spool.string());
    std::string error;
    ASSERT_TRUE(printer.Open(&error)) << error;
    const bool written = printer.WriteWhole("copy", &error);
    EXPECT_EQ(written ? "" : error, c.failure);
    EXPECT_TRUE(printer.Close(&error) && printer.Finish(&error)) << error;
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(ReadWholeFile(spool), c.printed);
  }
}

TEST_F(PrinterDeviceTest, ANamedPipeWithoutAReaderFailsAtOnce) {
  const fs::path pipe = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(InChild(std::chrono::seconds(20),
                    [&pipe]() -> std::string {
                      PrinterDevice printer(pipe.string());
                      std::string error;
                      if (printer.Open(&error)) return "opened";
                      return error == kNoReader ? "" : "said: " + error;
                    }),
            "");
}

// The reason alone: the line that tells the user names the printer once.
TEST_F(PrinterDeviceTest, AFullDeviceGivesTheReasonAlone) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  PrinterDevice printer("/dev/full");
  std::string error;
  ASSERT_TRUE(printer.Open(&error)) << error;
  EXPECT_FALSE(printer.Write("row\r\n", &error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_TRUE(printer.Close(&error));
}

TEST(ChoosePrinterTarget, OptionThenEnvironmentThenSpoolFile) {
  EXPECT_EQ(ChoosePrinterTarget("/dev/usb/lp0", "|lp"), "/dev/usb/lp0");
  EXPECT_EQ(ChoosePrinterTarget("", "|lp -o raw"), "|lp -o raw");
  EXPECT_EQ(ChoosePrinterTarget(nullptr, ""), "LPT1.PRN");
  EXPECT_EQ(ChoosePrinterTarget(nullptr, nullptr), "LPT1.PRN");
}

}  // namespace

}  // namespace micropinch
