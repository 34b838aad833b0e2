/*
 * Reads a file with the system's own calls, so that a failure keeps its error number. Failures end
 * in one helper that empties what was read so far and sets reason and number together.
 */
#include "host/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace micropinch {

namespace {

bool Fail(int error, std::string* bytes, std::string* reason, int* errorNumber) {
  // A failure must not carry 0, which would read as success.
  if (error == 0) error = EIO;
  bytes->clear();
  *reason = std::strerror(error);
  if (errorNumber) *errorNumber = error;
  return false;
}

}  // namespace

bool ReadFileContents(const std::string& path, std::string* bytes, std::string* reason,
                      int* errorNumber) {
  bytes->clear();
  if (errorNumber) *errorNumber = 0;
  int fd;
  do {
    errno = 0;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno, bytes, reason, errorNumber);
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;  // what a read of it would say, before any buffer is made
  } else {
    // The size only saves regrowing the buffer: files in /proc report 0, so the loop reads to the
    // end whatever it says.
    if (S_ISREG(info.st_mode) && info.st_size > 0)
      bytes->reserve(static_cast<size_t>(info.st_size));
    char block[65536];
    for (;;) {
      errno = 0;
      const ssize_t n = ::read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno != 0 ? errno : EIO;
        break;
      }
      if (n == 0) break;
      bytes->append(block, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // The number was kept in error before close, which may change errno.
  if (error != 0) return Fail(error, bytes, reason, errorNumber);
  return true;
}

}  // namespace micropinch
