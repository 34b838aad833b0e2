#include "host/results_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace micropinch {

namespace fs = std::filesystem;

namespace {

fs::path FreshDirectory() {
  std::random_device random;
  fs::path directory =
      fs::temp_directory_path() /
      ("micropinch-results-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(directory);
  return directory;
}

struct ResultsFileTest : testing::Test {
  ~ResultsFileTest() override {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }
  std::string Contents() const {
    std::ifstream in(directory / "PZ41.OUT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Block(bool create, std::string_view bytes) {
    std::string error;
    ASSERT_TRUE(create ? file.Create(&error) : file.Open(&error)) << error;
    ASSERT_TRUE(file.Write(bytes, &error)) << error;
    ASSERT_TRUE(file.Close(&error)) << error;
  }

  fs::path directory = FreshDirectory();
  ResultsFile file{directory};
};

TEST_F(ResultsFileTest, CreateEmptiesOpenAppendsBytesAsGiven) {
  Block(false, "old\r\n");  // appending makes a missing file
  Block(true, "new\r\n");
  Block(false, "more\r\n\x1a");
  EXPECT_EQ(Contents(), "new\r\nmore\r\n\x1a");
  EXPECT_EQ(file.Name(), (directory / "PZ41.OUT").string());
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

}  // namespace

}  // namespace micropinch
