#include "host/results_file.h"

#include "host/file_lock.h"

namespace micropinch {

ResultsFile::ResultsFile(const std::filesystem::path& directory) : path_(directory / kFileName) {}

ResultsFile::~ResultsFile() {
  Close(nullptr);
  LeaveToOtherRuns(nullptr);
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
  if (!held_.isRegular()) {
    held_.Close(nullptr);  // a device or a named pipe has no contents to keep whole
    return true;
  }
  // A file system without locks: go on without.
  if (LockForWriting(held_.descriptor()) != FileLock::kHeldElsewhere) return true;
  held_.Close(nullptr);
  takenByOther_ = true;
  if (error) *error = kTakenByAnotherRun;
  return false;
}

bool ResultsFile::LeaveToOtherRuns(std::string* error) {
  if (block_ == &held_) block_ = nullptr;
  return held_.Close(error);  // closing the descriptor releases the lock
}

bool ResultsFile::Create(std::string* error) {
  if (!TakeForTheRun(error)) return false;
  if (held_.StillNamedBy(path_.c_str())) {
    block_ = &held_;
    return held_.Empty(error);
  }
  block_ = &file_;
  return file_.Open(path_.c_str(), PlainFile::Mode::kCreate, error);
}

bool ResultsFile::Open(std::string* error) {
  if (held_.StillNamedBy(path_.c_str())) {
    block_ = &held_;
    return true;
  }
  block_ = &file_;
  return file_.Open(path_.c_str(), PlainFile::Mode::kAppend, error);
}

bool ResultsFile::Write(std::string_view bytes, std::string* error) {
  if (!block_) {
    if (error) *error = "not open";
    return false;
  }
  return block_->Write(bytes, error);
}

bool ResultsFile::Close(std::string* error) {
  PlainFile* block = block_;
  block_ = nullptr;
  // The run's descriptor stays open for the next block: its writes are in the file.
  return block != &file_ || file_.Close(error);
}

bool ResultsFile::Finish(std::string* error) {
  return LeaveToOtherRuns(error);
}

}  // namespace micropinch
