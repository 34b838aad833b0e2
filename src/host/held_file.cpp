#include "host/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/file_lock.h"
#include "host/plain_file.h"

namespace micropinch {

namespace {

// Attempts at taking a name that other programs keep giving to new files (a merge
// replaces the file it holds by another): each attempt that loses the name to another
// file tries again.
constexpr int kAttempts = 100;

bool Fail(int error, std::string* reason) {
  if (reason) *reason = std::strerror(error != 0 ? error : EIO);
  return false;
}

}  // namespace

HeldFile::~HeldFile() {
  Release(nullptr);
}

bool HeldFile::NamedByPath() const {
  struct stat info {};
  return ::stat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

HeldFile::Take HeldFile::TakeFile(std::string* error) {
  Release(nullptr);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat info {};
    const bool existed = ::stat(path_.c_str(), &info) == 0;
    do {
      errno = 0;
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
      if (errno == ENXIO && ::stat(path_.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        if (error) *error = kNoReader;
        return Take::kFailed;
      }
      Fail(errno, error);
      return Take::kFailed;
    }
    if (::fstat(fd_, &info) != 0) {
      Fail(errno, error);
      Release(nullptr);
      return Take::kFailed;
    }
    regular_ = S_ISREG(info.st_mode);
    device_ = info.st_dev;
    inode_ = info.st_ino;
    made_ = !existed && regular_ && info.st_size == 0;
    if (!regular_) {
      if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) SurviveBrokenPipes();
      return Take::kTaken;
    }
    if (LockForWriting(fd_) == FileLock::kHeldElsewhere) {
      Release(nullptr);
      return Take::kHeldElsewhere;
    }
    // Taken: but the name may have gone to another file between the open and the lock
    // (a merge that held the file put its new one in its place); that one is taken then.
    if (NamedByPath()) return Take::kTaken;
    Release(nullptr);
  }
  Fail(EAGAIN, error);
  return Take::kFailed;
}

bool HeldFile::CutTo(uint64_t length, std::string* error) {
  if (fd_ < 0) return Fail(EBADF, error);
  if (!regular_) return true;
  int result;
  do {
    errno = 0;
    result = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0 || Fail(errno, error);
}

bool HeldFile::Open(std::string* error) {
  return fd_ >= 0 || Fail(EBADF, error);
}

bool HeldFile::Write(std::string_view bytes, std::string* error) {
  if (fd_ < 0) return Fail(EBADF, error);
  return WriteThrough(fd_, bytes, &stalled_, error);
}

bool HeldFile::Release(std::string* error) {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  errno = 0;
  // Closing the descriptor releases the lock.
  return ::close(fd) == 0 || errno == EINTR || Fail(errno, error);
}

void HeldFile::RemoveIfMadeAndEmpty() {
  struct stat info {};
  if (fd_ >= 0 && made_ && regular_ && ::fstat(fd_, &info) == 0 && info.st_size == 0 &&
      NamedByPath())
    ::unlink(path_.c_str());
  Release(nullptr);
}

}  // namespace micropinch
