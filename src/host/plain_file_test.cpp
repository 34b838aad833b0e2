#include "host/plain_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/in_child.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

using std::chrono_literals::operator""s;
namespace fs = std::filesystem;

// Long enough for the wait of a stalled target, short enough to end a test that hangs.
constexpr auto kDeadline = 20s;

struct PlainFileTest : testing::Test {
  std::string MakeNamedPipe() {
    const std::string path = directory.File("pipe");
    if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make a named pipe";
    return path;
  }
  TempDirectory directory{"plain-file"};
};

TEST_F(PlainFileTest, ANamedPipeWithoutAReaderFailsAtOnceInEitherMode) {
  const std::string pipe = MakeNamedPipe();
  for (PlainFile::Mode mode : {PlainFile::Mode::kCreate, PlainFile::Mode::kAppend}) {
    EXPECT_EQ(InChild(kDeadline,
                      [&]() -> std::string {
                        PlainFile file;
                        std::string error;
                        if (file.Open(pipe.c_str(), mode, &error)) return "opened";
                        return error == kNoReader ? "" : "said: " + error;
                      }),
              "");
  }
}

// A reader that holds the pipe open and reads nothing: the write waits for it once,
// then gives up; a later write that finds it still full gives up at once; once the
// reader has taken the bytes, writing works again.
TEST_F(PlainFileTest, ATargetThatTakesNothingFailsAndWorksAgainOnceItTakesBytes) {
  const std::string pipe = MakeNamedPipe();
  EXPECT_EQ(InChild(kDeadline,
                    [&]() -> std::string {
                      const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
                      if (reader < 0) return "no reader";
                      PlainFile file;
                      std::string error;
                      if (!file.Open(pipe.c_str(), PlainFile::Mode::kAppend, &error)) {
                        return "not opened: " + error;
                      }
                      const std::string block(1 << 20, 'x');  // more than any pipe holds
                      if (file.Write(block, &error)) return "a full pipe took the block";
                      if (error != kStalledTarget) return "first write said: " + error;
                      error.clear();
                      if (file.Write(block, &error)) return "the second block went in";
                      if (error != kStalledTarget) return "second write said: " + error;
                      char drain[4096];
                      while (::read(reader, drain, sizeof drain) > 0) {
                      }
                      if (!file.Write("row\r\n", &error)) return "after draining: " + error;
                      char got[16] = {};
                      if (::read(reader, got, sizeof got) != 5) return "the row did not arrive";
                      return std::string(got) == "row\r\n" ? "" : "arrived: " + std::string(got);
                    }),
            "");
}

TEST_F(PlainFileTest, AReaderThatGoesAwayGivesAWriteErrorNotTheEndOfTheProgram) {
  const std::string pipe = MakeNamedPipe();
  EXPECT_EQ(InChild(kDeadline,
                    [&]() -> std::string {
                      const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
                      PlainFile file;
                      std::string error;
                      if (!file.Open(pipe.c_str(), PlainFile::Mode::kAppend, &error)) {
                        return "not opened: " + error;
                      }
                      ::close(reader);
                      if (file.Write("row\r\n", &error)) return "written to nobody";
                      return error == "Broken pipe" ? "" : "said: " + error;
                    }),
            "");
}

TEST_F(PlainFileTest, EmptyingOpensForAppending) {
  // Another writer appends after this one emptied the file: the next write goes after
  // what the other wrote, not over it at the start of the file.
  const std::string path = directory.File("shared");
  WriteWholeFile(path, "old contents\r\n");
  PlainFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path.c_str(), PlainFile::Mode::kCreate, &error)) << error;
  EXPECT_EQ(ReadWholeFile(path), "");
  const int other = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "other\r\n", 7), 7);
  ::close(other);
  ASSERT_TRUE(file.Write("mine\r\n", &error)) << error;
  ASSERT_TRUE(file.Close(&error)) << error;
  EXPECT_EQ(ReadWholeFile(path), "other\r\nmine\r\n");
}

// PlainFile asks the watch before it looks the name up: while nothing happens to the
// file's names, the name is not looked up again. So a folder renamed above a file named
// by an absolute path, which the watch does not see, goes unnoticed, as documented;
// what happens to the file itself is followed.
TEST_F(PlainFileTest, ANameIsLookedUpAgainOnlyWhenTheFilesNamesChange) {
  fs::create_directory(directory.path / "run");
  const std::string path = (directory.path / "run" / "PZ41.OUT").string();
  PlainFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path.c_str(), PlainFile::Mode::kCreate, &error)) << error;
  EXPECT_TRUE(file.StillNamedBy(path.c_str()));
  fs::rename(directory.path / "run", directory.path / "run-1");
  fs::create_directory(directory.path / "run");
  WriteWholeFile(path, "another file\r\n");
  EXPECT_TRUE(file.StillNamedBy(path.c_str())) << "the name was looked up again";
  fs::rename(directory.path / "run-1" / "PZ41.OUT", directory.path / "run-1" / "moved");
  EXPECT_FALSE(file.StillNamedBy(path.c_str()));
  fs::rename(directory.path / "run-1" / "moved", path);
  EXPECT_TRUE(file.StillNamedBy(path.c_str()));
}

}  // namespace

}  // namespace micropinch
