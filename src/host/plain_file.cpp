#include "host/plain_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace micropinch {

namespace {

bool Fail(std::string* error) {
  if (error) *error = errno != 0 ? std::strerror(errno) : "input/output error";
  return false;
}

long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until `fd` can take bytes, up to `limitMs`; false when it could not in time.
bool WaitUntilWritable(int fd, long limitMs) {
  const long deadline = NowMs() + limitMs;
  for (long left = limitMs; left > 0; left = deadline - NowMs()) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready > 0) return true;  // writable, or an error that the next write reports
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

}  // namespace

void SurviveBrokenPipes() {
  static bool done = false;
  if (done) return;
  std::signal(SIGPIPE, SIG_IGN);
  done = true;
}

bool WriteThrough(int fd, std::string_view bytes, bool* stalled, std::string* error) {
  while (!bytes.empty()) {
    errno = 0;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!*stalled && WaitUntilWritable(fd, kStallLimitMs)) continue;
      *stalled = true;
      if (error) *error = kStalledTarget;
      return false;
    }
    if (n <= 0) return Fail(error);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  *stalled = false;
  return true;
}

PlainFile::~PlainFile() {
  Close(nullptr);
}

bool PlainFile::Open(const char* path, Mode mode, std::string* error) {
  Close(nullptr);
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_APPEND |
                    (mode == Mode::kCreate ? O_TRUNC : 0);
  do {
    errno = 0;
    fd_ = ::open(path, flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  struct stat info {};
  if (fd_ < 0) {
    if (errno == ENXIO && ::stat(path, &info) == 0 && S_ISFIFO(info.st_mode)) {
      if (error) *error = kNoReader;
      return false;
    }
    return Fail(error);
  }
  regular_ = false;
  if (::fstat(fd_, &info) == 0) {
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) SurviveBrokenPipes();
    regular_ = S_ISREG(info.st_mode);
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  return true;
}

bool PlainFile::Empty(std::string* error) {
  int result;
  do {
    errno = 0;
    result = ::ftruncate(fd_, 0);
  } while (result != 0 && errno == EINTR);
  return result == 0 || Fail(error);
}

bool PlainFile::StillNamedBy(const char* path) {
  if (fd_ < 0 || !regular_) return false;
  if (watch_.Quiet()) return named_;  // nothing has happened to the file's names
  // Watched before the look-up, so that nothing after the look-up goes unnoticed.
  if (!watch_.watching()) watch_.Watch(path);
  watch_.Looked();
  // The identity alone: a look-up that reads the file's times would have the next write
  // stamp them afresh (file systems with fine-grained time stamps), which doubles its
  // cost.
  struct statx found {};
  named_ = ::statx(AT_FDCWD, path, 0, STATX_INO, &found) == 0 && (found.stx_mask & STATX_INO) &&
           found.stx_ino == inode_ && makedev(found.stx_dev_major, found.stx_dev_minor) == device_;
  return named_;
}

bool PlainFile::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "not open";
    return false;
  }
  return WriteThrough(fd_, bytes, &stalled_, error);
}

bool PlainFile::Close(std::string* error) {
  if (fd_ < 0) return true;
  errno = 0;
  const int result = ::close(fd_);
  fd_ = -1;
  regular_ = false;
  watch_.Forget();
  return result == 0 || Fail(error);
}

}  // namespace micropinch
