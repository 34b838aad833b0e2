#include "host/name_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_directory.h"

namespace micropinch {

namespace {

namespace fs = std::filesystem;

// A file open for writing, watched from its first look-up on.
struct NameWatchTest : testing::Test {
  NameWatchTest() {
    WriteWholeFile(path, "rows\r\n");
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    watch.Watch(path.c_str());
    watch.Looked();
  }
  ~NameWatchTest() override { ::close(fd); }

  TempDirectory directory{"name-watch"};
  fs::path path = directory.path / "PZ41.OUT";
  int fd = -1;
  NameWatch watch;
};

TEST_F(NameWatchTest, WritingAndEmptyingTheFileLeaveItQuiet) {
  ASSERT_TRUE(watch.watching());
  EXPECT_TRUE(watch.Quiet());
  ASSERT_EQ(::write(fd, "more\r\n", 6), 6);
  ASSERT_EQ(::ftruncate(fd, 0), 0);
  EXPECT_TRUE(watch.Quiet());
}

// Each way the name can be taken from the file is told, once: after the next look-up
// the watch is quiet again.
TEST_F(NameWatchTest, MovingRemovingOrReplacingTheFileIsTold) {
  fs::rename(path, directory.path / "moved");
  EXPECT_FALSE(watch.Quiet()) << "moved";
  watch.Looked();
  EXPECT_TRUE(watch.Quiet());

  fs::rename(directory.path / "moved", path);
  EXPECT_FALSE(watch.Quiet()) << "moved back";
  watch.Looked();

  WriteWholeFile(directory.path / "other", "other\r\n");
  fs::rename(directory.path / "other", path);
  EXPECT_FALSE(watch.Quiet()) << "replaced";
  watch.Looked();
  EXPECT_TRUE(watch.Quiet());
}

TEST_F(NameWatchTest, RemovingTheFileIsTold) {
  fs::remove(path);
  EXPECT_FALSE(watch.Quiet());
}

TEST(NameWatch, WithoutAFileItIsNeverQuiet) {
  NameWatch watch;
  EXPECT_FALSE(watch.Quiet());
  watch.Looked();
  EXPECT_FALSE(watch.Quiet());
}

}  // namespace

}  // namespace micropinch
