#include "host/results_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_directory.h"

namespace micropinch {

namespace fs = std::filesystem;

namespace {

// The results file in a temporary directory of its own, on the real file system.
struct ResultsFileTest : testing::Test {
  fs::path Path() const { return directory.path / "PZ41.OUT"; }
  std::string Contents() const { return ReadWholeFile(Path()); }
  void Block(bool create, std::string_view bytes) {
    std::string error;
    ASSERT_TRUE(create ? file.Create(&error) : file.Open(&error)) << error;
    ASSERT_TRUE(file.Write(bytes, &error)) << error;
    ASSERT_TRUE(file.Close(&error)) << error;
  }

  TempDirectory directory{"results"};
  ResultsFile file{directory.path};
};

TEST_F(ResultsFileTest, CreateEmptiesOpenAppendsBytesAsGiven) {
  Block(false, "old\r\n");  // appending makes a missing file
  Block(true, "new\r\n");
  Block(false, "more\r\n\x1a");
  EXPECT_EQ(Contents(), "new\r\nmore\r\n\x1a");
  EXPECT_EQ(file.Name(), Path().string());
  EXPECT_EQ(ResultsFile().Name(), "PZ41.OUT");
}

TEST_F(ResultsFileTest, WriteWhileClosedFailsAndCloseTwiceIsHarmless) {
  std::string error;
  EXPECT_FALSE(file.Write("x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(file.Close(&error));
  EXPECT_TRUE(file.Create(&error));
  EXPECT_TRUE(file.Close(&error));
  EXPECT_TRUE(file.Close(&error));
}

TEST_F(ResultsFileTest, ADirectoryInTheFilesPlaceIsNamedInTheSystemsWords) {
  fs::create_directory(Path());
  std::string error;
  EXPECT_FALSE(file.Create(&error));
  EXPECT_EQ(error, "Is a directory");
  error.clear();
  EXPECT_FALSE(file.Open(&error));
  EXPECT_EQ(error, "Is a directory");
}

TEST_F(ResultsFileTest, AMissingDirectoryIsNamedInTheSystemsWords) {
  ResultsFile lost(directory.path / "missing");
  EXPECT_EQ(lost.Name(), (directory.path / "missing" / "PZ41.OUT").string());
  std::string error;
  EXPECT_FALSE(lost.Create(&error));
  EXPECT_EQ(error, "No such file or directory");
  error.clear();
  EXPECT_FALSE(lost.Open(&error));
  EXPECT_EQ(error, "No such file or directory");
}

// Writes go straight to the file: a full device fails at the write that meets it, and
// what earlier blocks wrote stays in the file.
TEST_F(ResultsFileTest, AFailingWriteShowsAtOnceAndKeepsWhatWasWrittenBefore) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full, a device that is always full";
  Block(true, "row 1\r\n");
  const fs::path kept = directory.path / "kept";
  fs::rename(Path(), kept);
  fs::create_symlink("/dev/full", Path());
  std::string error;
  ASSERT_TRUE(file.Open(&error)) << error;
  EXPECT_FALSE(file.Write("row 2\r\n", &error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_TRUE(file.Close(&error));
  fs::remove(Path());
  fs::rename(kept, Path());
  Block(false, "row 3\r\n");
  EXPECT_EQ(Contents(), "row 1\r\nrow 3\r\n");
}

}  // namespace

}  // namespace micropinch
