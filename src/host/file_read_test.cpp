/*
 * Tests whole-file reading on files made in a temporary folder: the bytes must come back
 * unchanged, and a name that cannot be read must give the system's number and words.
 */
#include "host/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/temp_directory.h"

namespace micropinch {
namespace {

namespace fs = std::filesystem;

TEST(FileRead, ReadsAWholeFileByteForByte) {
  TempDirectory dir("read");
  // More than three of the reader's blocks of 65536 bytes (196608), so the last one is partly
  // filled. The pattern repeats every 251 bytes, which does not divide the block size, so a lost
  // or swapped block would show.
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  WriteWholeFile(dir.File("big"), bytes);
  WriteWholeFile(dir.File("empty"), "");
  std::string got = "stale", reason;
  // Starts at neither 0 nor an error number, so the check below shows that success sets it.
  int number = -1;
  ASSERT_TRUE(ReadFileContents(dir.File("big"), &got, &reason, &number)) << reason;
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(number, 0);
  // got still holds the big file here, so an empty result proves that it was cleared.
  ASSERT_TRUE(ReadFileContents(dir.File("empty"), &got, &reason)) << reason;
  EXPECT_EQ(got, "");
}

// Names that cannot be read: each fails with the system's words and error number, and
// nothing read (a folder once threw out of the stream that read it).
TEST(FileRead, ANameThatCannotBeReadFailsWithTheSystemsWords) {
  TempDirectory dir("read");
  fs::create_directory(dir.File("folder"));
  WriteWholeFile(dir.File("file"), "x");
  struct Case {
    std::string path;
    int number;
  };
  const Case cases[] = {
      {dir.File("folder"), EISDIR},
      {dir.File("missing"), ENOENT},
      {dir.File("file/inside"), ENOTDIR},
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    // The old text must be gone after a failure too.
    std::string got = "stale", reason;
    int number = 0;
    EXPECT_FALSE(ReadFileContents(c.path, &got, &reason, &number)) << c.path;
    EXPECT_EQ(number, c.number) << c.path;
    EXPECT_EQ(reason, std::strerror(c.number)) << c.path;
    EXPECT_EQ(got, "") << c.path;
  }
}

TEST(FileRead, AFileWithoutReadPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "no permission stops root from reading";
  TempDirectory dir("read");
  WriteWholeFile(dir.File("secret"), "x");
  // 0200 leaves the owner only the right to write, so opening to read fails.
  ASSERT_EQ(::chmod(dir.File("secret").c_str(), 0200), 0);
  std::string got, reason;
  int number = 0;
  EXPECT_FALSE(ReadFileContents(dir.File("secret"), &got, &reason, &number));
  EXPECT_EQ(number, EACCES);
  EXPECT_EQ(reason, "Permission denied");
}

}  // namespace
}  // namespace micropinch
