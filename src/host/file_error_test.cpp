/*
 * Checks the error number found for a path against a table of files, folders and missing names in
 * a temporary folder, for reading and for writing.
 */
#include "host/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "support/temp_directory.h"

namespace micropinch {

namespace {

TEST(FileErrorNumber, TheKindOfEachFailure) {
  TempDirectory folder{"file-error"};
  const std::string file = folder.File("file.txt");
  std::ofstream(file) << "x";
  struct Case {
    std::string path;
    FileUse use;
    int expected;
  };
  // A new file may be written when its folder exists, so "new.txt" expects 0. A path that goes on
  // below a regular file gives ENOTDIR, not ENOENT.
  const Case cases[] = {
      {file, FileUse::kRead, 0},
      {file, FileUse::kWrite, 0},
      {folder.File("new.txt"), FileUse::kWrite, 0},
      {folder.File("missing.txt"), FileUse::kRead, ENOENT},
      {folder.File("missing/new.txt"), FileUse::kWrite, ENOENT},
      {folder.path.string(), FileUse::kRead, EISDIR},
      {folder.path.string(), FileUse::kWrite, EISDIR},
      {file + "/x", FileUse::kRead, ENOTDIR},
      {file + "/x", FileUse::kWrite, ENOTDIR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileErrorNumber(c.path, c.use), c.expected)
        << c.path << (c.use == FileUse::kRead ? " to read" : " to write");
  }
}

}  // namespace

}  // namespace micropinch
