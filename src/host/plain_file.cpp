#include "host/plain_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace micropinch {

namespace {

bool Fail(std::string* error) {
  if (error) *error = errno != 0 ? std::strerror(errno) : "input/output error";
  return false;
}

}  // namespace

PlainFile::~PlainFile() {
  Close(nullptr);
}

bool PlainFile::Open(const char* path, Mode mode, std::string* error) {
  Close(nullptr);
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kCreate ? O_TRUNC : O_APPEND);
  do {
    errno = 0;
    fd_ = ::open(path, flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0 || Fail(error);
}

bool PlainFile::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "not open";
    return false;
  }
  while (!bytes.empty()) {
    errno = 0;
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool PlainFile::Close(std::string* error) {
  if (fd_ < 0) return true;
  errno = 0;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 || Fail(error);
}

}  // namespace micropinch
