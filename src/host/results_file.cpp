#include "host/results_file.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace micropinch {

ResultsFile::ResultsFile(const std::filesystem::path& directory) : path_(directory / kFileName) {}

ResultsFile::~ResultsFile() {
  Close(nullptr);
  LeaveToOtherRuns();
}

bool ResultsFile::TakeForTheRun(std::string* error) {
  if (takenByOther_) {
    if (error) *error = kTakenByAnotherRun;
    return false;
  }
  if (held_.isOpen()) return true;
  // Opened as a block is, so that a file that cannot be written fails here in the same
  // words; not emptied before the lock is ours.
  if (!held_.Open(path_.c_str(), PlainFile::Mode::kAppend, error)) return false;
  struct stat info {};
  if (::fstat(held_.descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) {
    held_.Close(nullptr);  // a device or a named pipe has no contents to keep whole
    return true;
  }
  int locked;
  do {
    locked = ::flock(held_.descriptor(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return true;
  const bool heldByOther = errno == EWOULDBLOCK;
  held_.Close(nullptr);
  if (!heldByOther) return true;  // a file system without locks: go on without
  takenByOther_ = true;
  if (error) *error = kTakenByAnotherRun;
  return false;
}

void ResultsFile::LeaveToOtherRuns() {
  held_.Close(nullptr);  // closing the descriptor releases the lock
}

bool ResultsFile::Create(std::string* error) {
  return TakeForTheRun(error) && file_.Open(path_.c_str(), PlainFile::Mode::kCreate, error);
}

bool ResultsFile::Open(std::string* error) {
  return file_.Open(path_.c_str(), PlainFile::Mode::kAppend, error);
}

bool ResultsFile::Write(std::string_view bytes, std::string* error) {
  return file_.Write(bytes, error);
}

bool ResultsFile::Close(std::string* error) {
  return file_.Close(error);
}

bool ResultsFile::Finish(std::string* /*error*/) {
  LeaveToOtherRuns();
  return true;
}

}  // namespace micropinch
