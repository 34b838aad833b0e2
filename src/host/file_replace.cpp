#include "host/file_replace.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/plain_file.h"

namespace micropinch {

namespace {

// Links followed from the name given before the name counts as a loop, as the system
// counts them.
constexpr int kMaxLinks = 40;

// The longest part of the file's own name that goes into the temporary name, which
// adds a suffix of its own and must stay within the 255 bytes of a name.
constexpr size_t kMaxNameInTemporary = 200;

bool Fail(int error, std::string* reason) {
  *reason = std::strerror(error != 0 ? error : EIO);
  return false;
}

int OpenName(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    errno = 0;
    fd = ::open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes `fd`; false with the reason when the close reports a failure (of a write that
// it completed).
bool CloseName(int fd, std::string* reason) {
  errno = 0;
  if (::close(fd) == 0 || errno == EINTR) return true;
  return Fail(errno, reason);
}

// The file that `path` leads to through its symbolic links, and what it is:
// *exists false when no file has that name (yet).
bool FollowLinks(const std::string& path, std::filesystem::path* name, struct stat* info,
                 bool* exists, std::string* reason) {
  *name = path;
  for (int links = 0;; ++links) {
    errno = 0;
    if (::lstat(name->c_str(), info) != 0) {
      if (errno != ENOENT) return Fail(errno, reason);
      *exists = false;
      return true;
    }
    if (!S_ISLNK(info->st_mode)) {
      *exists = true;
      return true;
    }
    if (links == kMaxLinks) return Fail(ELOOP, reason);
    std::vector<char> target(static_cast<size_t>(info->st_size > 0 ? info->st_size : 255) + 1);
    errno = 0;
    const ssize_t n = ::readlink(name->c_str(), target.data(), target.size());
    if (n < 0) return Fail(errno, reason);
    if (static_cast<size_t>(n) >= target.size()) return Fail(ENAMETOOLONG, reason);
    const std::filesystem::path leadsTo(std::string(target.data(), static_cast<size_t>(n)));
    *name = leadsTo.is_absolute() ? leadsTo : name->parent_path() / leadsTo;
  }
}

// A socket: connected to, and written to as a stream (or one datagram).
bool SendToSocket(const std::filesystem::path& name, std::string_view bytes, std::string* reason) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = name.native();
  if (text.size() >= sizeof address.sun_path) return Fail(ENAMETOOLONG, reason);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  int fd = -1;
  for (int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
    fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Fail(errno, reason);
    errno = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    const int error = errno;
    ::close(fd);
    fd = -1;
    if (error != EPROTOTYPE) return Fail(error, reason);
  }
  if (fd < 0) return Fail(EPROTOTYPE, reason);
  SurviveBrokenPipes();
  bool stalled = false;
  const bool written = WriteThrough(fd, bytes, &stalled, reason);
  std::string ignored;
  return CloseName(fd, written ? reason : &ignored) && written;
}

// A device or a named pipe, written through: not emptied, not replaced.
bool WriteThroughName(const std::filesystem::path& name, const struct stat& info,
                      std::string_view bytes, std::string* reason) {
  if (S_ISSOCK(info.st_mode)) return SendToSocket(name, bytes, reason);
  const int fd = OpenName(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(info.st_mode)) {
      *reason = kNoReader;
      return false;
    }
    return Fail(errno, reason);
  }
  if (S_ISFIFO(info.st_mode)) SurviveBrokenPipes();
  bool stalled = false;
  const bool written = WriteThrough(fd, bytes, &stalled, reason);
  std::string ignored;
  return CloseName(fd, written ? reason : &ignored) && written;
}

// Writes all of `bytes` at `offset` of a regular file.
bool WriteAt(int fd, std::string_view bytes, off_t offset, std::string* reason) {
  while (!bytes.empty()) {
    errno = 0;
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(errno, reason);
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

// A regular file of several names: its contents rewritten where they are.
bool RewriteInPlace(const std::filesystem::path& name, std::string_view bytes,
                    std::string* reason) {
  const int fd = OpenName(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(errno, reason);
  bool done = WriteAt(fd, bytes, 0, reason);
  if (done) {
    errno = 0;
    done = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 || Fail(errno, reason);
  }
  if (done) {
    errno = 0;
    done = ::fsync(fd) == 0 || Fail(errno, reason);
  }
  std::string ignored;
  return CloseName(fd, done ? reason : &ignored) && done;
}

// The start of a name beside `name` that no other file has: the process number, and a
// count after it, make it unique among the programs on this machine, and O_EXCL (or
// linkat) on any other (a name left by an ended program is passed over).
std::string TemporaryPrefix(const std::filesystem::path& name) {
  std::string own = name.filename().string();
  if (own.size() > kMaxNameInTemporary) own.resize(kMaxNameInTemporary);
  return (name.parent_path() / own).string() + ".new-" + std::to_string(::getpid()) + "-";
}

std::atomic<unsigned> g_temporaries{0};

// Makes a new file beside `name`, of a name no other file has.
int MakeTemporary(const std::filesystem::path& name, std::string* temporary, std::string* reason) {
  const std::string prefix = TemporaryPrefix(name);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *temporary = prefix + std::to_string(g_temporaries.fetch_add(1));
    const int fd =
        OpenName(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      Fail(errno, reason);
      return -1;
    }
  }
  Fail(EEXIST, reason);
  return -1;
}

// A new file in the folder of `name` that has no name yet (O_TMPFILE), so that a
// program killed while it writes the new contents (SIGKILL, which cannot be waited out)
// leaves nothing behind: the file gets a name only once it is whole, just before the
// rename. -1 where the file system has no such files, or /proc is not there to name one.
int MakeUnnamed(const std::filesystem::path& name) {
  static const bool named = ::access("/proc/self/fd", X_OK) == 0;
  if (!named) return -1;
  const std::filesystem::path folder = name.parent_path();
  return OpenName(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the file of MakeUnnamed a name beside `name` that no other file has.
bool NameUnnamed(int fd, const std::filesystem::path& name, std::string* temporary,
                 std::string* reason) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const std::string prefix = TemporaryPrefix(name);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *temporary = prefix + std::to_string(g_temporaries.fetch_add(1));
    errno = 0;
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary->c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    if (errno != EEXIST) {
      temporary->clear();
      return Fail(errno, reason);
    }
  }
  temporary->clear();
  return Fail(EEXIST, reason);
}

// The new contents in a file beside `name`, flushed to the disk, in *temporary: ready to
// take the name. The file has no name while it is written where the file system allows
// (MakeUnnamed), so that a program killed meanwhile leaves nothing beside; nothing is
// left beside when it fails.
bool WriteTemporary(const std::filesystem::path& name, const struct stat* old,
                    std::string_view bytes, std::string* temporary, std::string* reason) {
  temporary->clear();
  int fd = MakeUnnamed(name);
  const bool unnamed = fd >= 0;
  if (!unnamed) fd = MakeTemporary(name, temporary, reason);
  if (fd < 0) return false;
  bool done = WriteAt(fd, bytes, 0, reason);
  if (done && old) {
    // The owner first: a change of owner clears the set-user-ID bits that the mode then
    // gives back. An owner (or group) the program may not give is no failure.
    if (::fchown(fd, old->st_uid, old->st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
      // the program's own user and group, as any file it makes
    }
    errno = 0;
    done = ::fchmod(fd, old->st_mode & 07777) == 0 || Fail(errno, reason);
  }
  if (done) {
    errno = 0;
    done = ::fsync(fd) == 0 || Fail(errno, reason);
  }
  if (done && unnamed) done = NameUnnamed(fd, name, temporary, reason);
  std::string ignored;
  done = CloseName(fd, done ? reason : &ignored) && done;
  if (!done && !temporary->empty()) ::unlink(temporary->c_str());
  return done;
}

// Gives the temporary the name; it is removed when it cannot.
bool RenameInto(const std::string& temporary, const std::filesystem::path& name,
                std::string* reason) {
  errno = 0;
  if (::rename(temporary.c_str(), name.c_str()) == 0) return true;
  Fail(errno, reason);
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace

// One file of a set: a temporary that takes the name at Commit, or (where none can be
// made) the bytes that are written to the file then.
struct FileReplacements::Staged {
  std::string path;            // as given, for the failures
  std::filesystem::path name;  // the file the path leads to
  std::string temporary;       // empty: written at Commit
  bool exists = false;
  struct stat info {};
  std::string bytes;  // for a file written at Commit
};

FileReplacements::FileReplacements() = default;

FileReplacements::~FileReplacements() {
  Discard();
}

bool FileReplacements::Stage(const std::string& path, std::string bytes, std::string* reason) {
  Staged s;
  s.path = path;
  if (!FollowLinks(path, &s.name, &s.info, &s.exists, reason)) return false;
  if (s.exists && (!S_ISREG(s.info.st_mode) || s.info.st_nlink > 1)) {
    s.bytes = std::move(bytes);
  } else if (!WriteTemporary(s.name, s.exists ? &s.info : nullptr, bytes, &s.temporary, reason)) {
    return false;
  }
  staged_.push_back(std::move(s));
  return true;
}

bool FileReplacements::Commit(std::vector<std::pair<std::string, std::string>>* failures) {
  // The signals that end a program wait until every file has its name (a second Ctrl-C
  // would otherwise end it between two renames); they come when the set is done.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  bool all = true;
  for (Staged& s : staged_) {
    std::string reason;
    bool done;
    if (!s.temporary.empty()) {
      done = RenameInto(s.temporary, s.name, &reason);
      s.temporary.clear();
    } else if (!S_ISREG(s.info.st_mode)) {
      done = WriteThroughName(s.name, s.info, s.bytes, &reason);
    } else {
      done = RewriteInPlace(s.name, s.bytes, &reason);
    }
    if (!done) {
      all = false;
      if (failures) failures->emplace_back(s.path, reason);
    }
  }
  staged_.clear();
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return all;
}

void FileReplacements::Discard() {
  for (const Staged& s : staged_)
    if (!s.temporary.empty()) ::unlink(s.temporary.c_str());
  staged_.clear();
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* reason) {
  std::filesystem::path name;
  struct stat info {};
  bool exists = false;
  if (!FollowLinks(path, &name, &info, &exists, reason)) return false;
  if (exists && !S_ISREG(info.st_mode)) return WriteThroughName(name, info, bytes, reason);
  if (exists && info.st_nlink > 1) return RewriteInPlace(name, bytes, reason);
  std::string temporary;
  return WriteTemporary(name, exists ? &info : nullptr, bytes, &temporary, reason) &&
         RenameInto(temporary, name, reason);
}

}  // namespace micropinch
