#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace micropinch {

// A fresh, empty directory of its own under the system's temporary folder, for one test
// or benchmark ("micropinch-LABEL-XXXXXX", made by mkdtemp, so no two runs ever share
// one), removed with everything in it when the object goes. Tests write their files
// here, never into the folder they run in.
struct TempDirectory {
  std::filesystem::path path;

  explicit TempDirectory(const std::string& label = "test") {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / ("micropinch-" + label + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
      throw std::runtime_error("cannot make a directory " + pattern + ": " + std::strerror(errno));
    path = name.data();
  }
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  // The path of `name` inside the directory.
  std::string File(const std::string& name) const { return (path / name).string(); }
};

// The whole contents of a file, bytes as they are; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes (or empties) a file holding exactly `bytes`.
inline void WriteWholeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace micropinch
