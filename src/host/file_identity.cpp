#include "host/file_identity.h"

#include <sys/stat.h>

#include <filesystem>

namespace micropinch {

namespace {

// The place a name that no file has yet would be made at.
std::filesystem::path Place(const std::string& name) {
  std::error_code ec;
  std::filesystem::path place =
      std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
  return ec ? std::filesystem::path(name).lexically_normal() : place;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat infoA {};
  struct stat infoB {};
  const bool existsA = ::stat(a.c_str(), &infoA) == 0;
  const bool existsB = ::stat(b.c_str(), &infoB) == 0;
  if (existsA && existsB) {
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino && !S_ISCHR(infoA.st_mode);
  }
  // A file that exists and one that does not are two files.
  if (existsA || existsB) return false;
  return Place(a) == Place(b);
}

}  // namespace micropinch
