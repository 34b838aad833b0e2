#include "host/results_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/in_child.h"
#include "support/open_descriptors.h"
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

// The run's blocks are written through the descriptor that holds the file for the run:
// while the name names that file, a block opens and closes nothing, and the end of the
// run closes what the run opened.
TEST_F(ResultsFileTest, ABlockOpensNothingWhileTheNameNamesTheRunsFile) {
  std::string error;
  const int before = OpenDescriptors();
  ASSERT_TRUE(file.Create(&error)) << error;
  ASSERT_TRUE(file.Write("listing\r\n", &error)) << error;
  ASSERT_TRUE(file.Close(&error)) << error;
  ASSERT_TRUE(file.Open(&error)) << error;
  ASSERT_TRUE(file.Write("row 1\r\n", &error)) << error;
  ASSERT_TRUE(file.Close(&error)) << error;
  const int held = OpenDescriptors();
  for (const char* row : {"row 2\r\n", "row 3\r\n"}) {
    ASSERT_TRUE(file.Open(&error)) << error;
    EXPECT_EQ(OpenDescriptors(), held);
    ASSERT_TRUE(file.Write(row, &error)) << error;
    ASSERT_TRUE(file.Close(&error)) << error;
    EXPECT_EQ(OpenDescriptors(), held);
  }
  EXPECT_EQ(Contents(), "listing\r\nrow 1\r\nrow 2\r\nrow 3\r\n");
  ASSERT_TRUE(file.Finish(&error)) << error;
  EXPECT_EQ(OpenDescriptors(), before);
}

// A block goes to the file that the name names: once the run's file has been moved
// away, the next block makes a new file of the name, and the blocks after it append to
// that one, as when every block opened the file by its name.
TEST_F(ResultsFileTest, ABlockGoesToTheFileTheNameNames) {
  Block(true, "listing\r\n");
  const fs::path moved = directory.path / "moved";
  fs::rename(Path(), moved);
  Block(false, "row 1\r\n");
  Block(false, "row 2\r\n");
  EXPECT_EQ(ReadWholeFile(moved), "listing\r\n");
  EXPECT_EQ(Contents(), "row 1\r\nrow 2\r\n");
  // Back under its name, the run's file takes the blocks again.
  fs::remove(Path());
  fs::rename(moved, Path());
  Block(false, "row 3\r\n");
  EXPECT_EQ(Contents(), "listing\r\nrow 3\r\n");
}

// What the blocks wrote is in the file when each block ends, though the file stays open
// for the run: a program killed after its blocks loses none of them.
TEST_F(ResultsFileTest, WhatTheBlocksWroteSurvivesTheProgramsEnd) {
  EXPECT_EQ(InChild(std::chrono::seconds(20),
                    [this]() -> std::string {
                      ResultsFile run{directory.path};
                      std::string error;
                      for (bool first : {true, false}) {
                        if (!(first ? run.Create(&error) : run.Open(&error)) ||
                            !run.Write(first ? "listing\r\n" : "row\r\n", &error) ||
                            !run.Close(&error)) {
                          return error;
                        }
                      }
                      ::kill(::getpid(), SIGKILL);
                      return "still alive";
                    }),
            "ended by signal 9");
  EXPECT_EQ(Contents(), "listing\r\nrow\r\n");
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

// The first block of a run empties the file; another program that appends meanwhile
// (a second run in the same folder) is not written over: every write goes to the end.
TEST_F(ResultsFileTest, TheFirstBlockIsAppendedAfterWhatOthersWroteMeanwhile) {
  WriteWholeFile(Path(), "an earlier run\r\n");
  std::string error;
  ASSERT_TRUE(file.Create(&error)) << error;
  {
    std::ofstream other(Path(), std::ios::binary | std::ios::app);
    other << "row of another program\r\n";
  }
  ASSERT_TRUE(file.Write("listing\r\n", &error)) << error;
  ASSERT_TRUE(file.Close(&error)) << error;
  EXPECT_EQ(Contents(), "row of another program\r\nlisting\r\n");
}

// Two runs in one folder: the one that emptied the file first keeps it for its run,
// and the other is refused, then and for the rest of its run, also once the first has
// ended, so that the first run's file stays whole.
TEST_F(ResultsFileTest, ARunThatFindsTheFileTakenNeverEmptiesIt) {
  Block(true, "listing of run 1\r\n");
  ResultsFile second{directory.path};
  std::string error;
  EXPECT_FALSE(second.Create(&error));
  EXPECT_EQ(error, ResultsFile::kTakenByAnotherRun);
  Block(false, "row of run 1\r\n");
  ASSERT_TRUE(file.Finish(&error)) << error;
  error.clear();
  EXPECT_FALSE(second.Create(&error));
  EXPECT_EQ(error, ResultsFile::kTakenByAnotherRun);
  EXPECT_EQ(Contents(), "listing of run 1\r\nrow of run 1\r\n");

  // A run that starts after the first one ended takes the file over.
  ResultsFile third{directory.path};
  ASSERT_TRUE(third.Create(&error)) << error;
  ASSERT_TRUE(third.Write("listing of run 3\r\n", &error)) << error;
  ASSERT_TRUE(third.Close(&error)) << error;
  EXPECT_EQ(Contents(), "listing of run 3\r\n");
}

// Holding a file for a run is about its contents: a device in the file's place has none,
// and any number of runs may write to it.
TEST_F(ResultsFileTest, ADeviceInTheFilesPlaceIsNotTaken) {
  fs::create_symlink("/dev/null", Path());
  ResultsFile second{directory.path};
  std::string error;
  ASSERT_TRUE(file.Create(&error)) << error;
  ASSERT_TRUE(second.Create(&error)) << error;
  EXPECT_TRUE(second.Write("row\r\n", &error)) << error;
  EXPECT_TRUE(file.Close(&error));
  EXPECT_TRUE(second.Close(&error));
}

// A named pipe in the file's place that no program reads: the blocks fail at once, they
// do not wait for a reader.
TEST_F(ResultsFileTest, ANamedPipeWithoutAReaderFailsAtOnce) {
  ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
  EXPECT_EQ(InChild(std::chrono::seconds(20),
                    [this]() -> std::string {
                      std::string error;
                      if (file.Create(&error)) return "created";
                      if (error != kNoReader) return "create said: " + error;
                      error.clear();
                      if (file.Open(&error)) return "opened";
                      return error == kNoReader ? "" : "open said: " + error;
                    }),
            "");
}

}  // namespace

}  // namespace micropinch
