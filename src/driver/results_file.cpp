#include "driver/results_file.h"

#include <cerrno>
#include <cstring>

namespace {

// The system's words for the last error; stdio does not always set errno.
bool Fail(std::string* error) {
  if (error) *error = errno != 0 ? std::strerror(errno) : "input/output error";
  return false;
}

}  // namespace

ResultsFile::ResultsFile(const std::filesystem::path& directory) : path_(directory / kFileName) {}

ResultsFile::~ResultsFile() {
  Close(nullptr);
}

bool ResultsFile::Create(std::string* error) {
  return OpenWith("wb", error);
}

bool ResultsFile::Open(std::string* error) {
  return OpenWith("ab", error);
}

bool ResultsFile::OpenWith(const char* mode, std::string* error) {
  errno = 0;
  file_ = std::fopen(path_.c_str(), mode);
  if (!file_) return Fail(error);
  // The caller hands over whole blocks; stdio's own buffer would only hide when a write
  // fails until the close.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

bool ResultsFile::Write(std::string_view bytes, std::string* error) {
  if (!file_) {
    if (error) *error = "not open";
    return false;
  }
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return Fail(error);
  return true;
}

bool ResultsFile::Close(std::string* error) {
  if (!file_) return true;
  errno = 0;
  const int result = std::fclose(file_);
  file_ = nullptr;
  if (result != 0) return Fail(error);
  return true;
}
