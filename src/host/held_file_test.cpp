#include "host/held_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_directory.h"

namespace micropinch {

namespace fs = std::filesystem;

namespace {

struct HeldFileTest : testing::Test {
  std::string Path() const { return directory.File("scan.csv"); }
  TempDirectory directory{"held-file"};
};

// One writer at a time: a second one (another program, or another descriptor of this
// one) is turned away, changes nothing, and takes the file once the first lets it go.
TEST_F(HeldFileTest, TheSecondWriterIsTurnedAwayUntilTheFirstLetsGo) {
  WriteWholeFile(Path(), "index\n0\n1\n");
  HeldFile first(Path()), second(Path());
  std::string error;
  ASSERT_EQ(first.TakeFile(&error), HeldFile::Take::kTaken) << error;
  EXPECT_FALSE(first.made());
  EXPECT_EQ(second.TakeFile(&error), HeldFile::Take::kHeldElsewhere);
  EXPECT_FALSE(second.isTaken());
  EXPECT_EQ(ReadWholeFile(Path()), "index\n0\n1\n");  // not emptied by the one turned away
  ASSERT_TRUE(first.CutTo(8, &error)) << error;
  ASSERT_TRUE(first.Write("2\n", &error)) << error;
  EXPECT_EQ(ReadWholeFile(Path()), "index\n0\n2\n");
  ASSERT_TRUE(first.Release(&error)) << error;
  ASSERT_EQ(second.TakeFile(&error), HeldFile::Take::kTaken) << error;
  ASSERT_TRUE(second.Create(&error)) << error;
  ASSERT_TRUE(second.Write("new\n", &error)) << error;
  EXPECT_EQ(ReadWholeFile(Path()), "new\n");
}

// A writer that replaces the file it holds (by a rename into its name) has the name
// name another file: that one is free, and the next writer takes it, not the old one.
TEST_F(HeldFileTest, AFilePutInTheNamesPlaceIsTheOneTaken) {
  WriteWholeFile(Path(), "old\n");
  HeldFile merge(Path()), scan(Path());
  std::string error;
  ASSERT_EQ(merge.TakeFile(&error), HeldFile::Take::kTaken) << error;
  WriteWholeFile(directory.File("new"), "new\n");
  fs::rename(directory.File("new"), Path());
  ASSERT_EQ(scan.TakeFile(&error), HeldFile::Take::kTaken) << error;
  ASSERT_TRUE(scan.Write("more\n", &error)) << error;
  EXPECT_EQ(ReadWholeFile(Path()), "new\nmore\n");
}

// A file that a writer made and never wrote goes when the writer fails; a file that was
// there before, or that holds bytes, stays.
TEST_F(HeldFileTest, AFileMadeAndLeftEmptyIsRemovedOnRequest) {
  std::string error;
  {
    HeldFile file(Path());
    ASSERT_EQ(file.TakeFile(&error), HeldFile::Take::kTaken) << error;
    EXPECT_TRUE(file.made());
    EXPECT_TRUE(fs::exists(Path()));
    file.RemoveIfMadeAndEmpty();
    EXPECT_FALSE(file.isTaken());
  }
  EXPECT_FALSE(fs::exists(Path()));
  {
    HeldFile file(Path());
    ASSERT_EQ(file.TakeFile(&error), HeldFile::Take::kTaken) << error;
    ASSERT_TRUE(file.Write("x\n", &error)) << error;
    file.RemoveIfMadeAndEmpty();
  }
  EXPECT_EQ(ReadWholeFile(Path()), "x\n");
  fs::resize_file(Path(), 0);
  {
    HeldFile file(Path());
    ASSERT_EQ(file.TakeFile(&error), HeldFile::Take::kTaken) << error;
    EXPECT_FALSE(file.made());
    file.RemoveIfMadeAndEmpty();
  }
  EXPECT_TRUE(fs::exists(Path()));
}

// A device is written through and never locked; a folder that is missing is named in
// the system's words.
TEST_F(HeldFileTest, ADeviceIsSharedAndAMissingFolderIsNamed) {
  HeldFile first("/dev/null"), second("/dev/null");
  std::string error;
  ASSERT_EQ(first.TakeFile(&error), HeldFile::Take::kTaken) << error;
  ASSERT_EQ(second.TakeFile(&error), HeldFile::Take::kTaken) << error;
  EXPECT_FALSE(first.isRegular());
  EXPECT_TRUE(first.Create(&error)) << error;
  EXPECT_TRUE(second.Write("line\n", &error)) << error;
  HeldFile missing(directory.File("no-such-folder/scan.csv"));
  EXPECT_EQ(missing.TakeFile(&error), HeldFile::Take::kFailed);
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace

}  // namespace micropinch
