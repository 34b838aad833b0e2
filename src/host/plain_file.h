#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "host/name_watch.h"

namespace micropinch {

// How long a target may take nothing before a write gives it up, in milliseconds: a
// printer that is off line, a pipe that nobody reads. It is waited for once; see
// WriteThrough.
inline constexpr int kStallLimitMs = 1000;

// The words for a target that has taken nothing for kStallLimitMs.
inline constexpr const char* kStalledTarget = "it has taken nothing for 1 s";

// The words for a named pipe that no program has open for reading: such a pipe cannot
// be opened for writing without waiting, and the program does not wait.
inline constexpr const char* kNoReader = "no program is reading from it";

// Writes all of `bytes` to `fd`, which may be non-blocking. A target that is full is
// waited for until it takes bytes again, but not longer than kStallLimitMs without
// progress; then the write fails and *stalled remembers it, so that a later write that
// finds the target still full fails at once instead of waiting again. A write that
// completes clears *stalled. On failure *error (when not null) holds the system's words,
// or kStalledTarget.
bool WriteThrough(int fd, std::string_view bytes, bool* stalled, std::string* error);

// The program keeps running when a pipe's reader goes away: a write to it then fails
// with "Broken pipe" instead of ending the program with SIGPIPE. Called before the
// first write to a pipe, a named pipe or a socket; later calls do nothing.
void SurviveBrokenPipes();

// A file written straight through the operating system, for the program's text
// devices (the results file, a printer that is a file or a device): no stdio buffer and
// no allocation, so every write is in the system when it returns (a crash of the
// program loses none of it), and a failure shows at the call that meets it. Errors come
// back as the system's words for them.
//
// Nothing here waits without bound: the file is opened non-blocking, so a named pipe
// without a reader fails at once (kNoReader), and a target that takes nothing fails
// after kStallLimitMs (WriteThrough). Every write goes to the end of the file, also
// after kCreate emptied it, so that what another program appends meanwhile is never
// written over.
class PlainFile {
 public:
  enum class Mode { kCreate, kAppend };  // kCreate empties an existing file

  PlainFile() = default;
  ~PlainFile();
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  bool Open(const char* path, Mode mode, std::string* error);
  // Empties the open file, as kCreate would have; the next write goes to its start.
  bool Empty(std::string* error);
  bool Write(std::string_view bytes, std::string* error);
  // Closes even when it reports a failure; closing a closed file does nothing.
  bool Close(std::string* error);
  bool isOpen() const { return fd_ >= 0; }
  // The open file is a regular file (not a device, a pipe or a socket).
  bool isRegular() const { return regular_; }
  // The open file's descriptor, -1 when closed: for a lock on it.
  int descriptor() const { return fd_; }
  // The open file is a regular file that `path` still names: a block may be written to
  // it as if it had just been opened by that name. False once the name has been
  // removed or given to another file (or device), and for anything but a regular file,
  // whose opening itself may fail or wait. The first call looks the name up; later ones
  // look it up again only when a name in the file's folder may have changed
  // (NameWatch), so a block costs no system call of its own.
  bool StillNamedBy(const char* path);
  // Forgets that the target stalled, so that the next write waits for it again: for a
  // new print job.
  void ForgetStall() { stalled_ = false; }

 private:
  int fd_ = -1;
  bool regular_ = false;  // the open file is a regular file, with this identity:
  dev_t device_ = 0;
  ino_t inode_ = 0;
  NameWatch watch_;       // on the file once StillNamedBy has looked its name up
  bool named_ = false;    // what the last look-up found
  bool stalled_ = false;  // kept from block to block; see WriteThrough
};

}  // namespace micropinch
