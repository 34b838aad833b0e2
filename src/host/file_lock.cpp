/*
 * Asks flock for an exclusive lock without waiting and sorts the outcome into taken, held
 * elsewhere or not available.
 */
#include "host/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace micropinch {

FileLock LockForWriting(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return FileLock::kTaken;
  return errno == EWOULDBLOCK ? FileLock::kHeldElsewhere : FileLock::kNotAvailable;
}

}  // namespace micropinch
