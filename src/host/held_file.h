#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/byte_sink.h"

namespace micropinch {

// A file at a path the user named that one program at a time may write: the CSV of a
// scan while a scan, its continuation or a merge writes or replaces it. Take opens it
// for writing (making it when it is missing, emptying nothing) and takes it for this
// program (LockForWriting); it stays taken until Release, Finish or the object's end,
// across blocks. Blocks go straight to the file's end, unbuffered, as PlainFile writes
// them, so whatever was written before a failure or a signal stays in it. A device or a
// named pipe is opened the same way and not locked: it has no contents to keep whole.
class HeldFile : public ByteSink {
 public:
  enum class Take { kTaken, kHeldElsewhere, kFailed };

  explicit HeldFile(std::string path) : path_(std::move(path)) {}
  ~HeldFile() override;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Opens and takes the file; kHeldElsewhere while another program has it, kFailed
  // with the system's words in *error. The file taken is the one the path names once
  // it is taken (a file that another program put in the name's place meanwhile is
  // taken instead).
  Take TakeFile(std::string* error);
  bool isTaken() const { return fd_ >= 0; }
  bool isRegular() const { return regular_; }
  // TakeFile made the file: no file had the name before.
  bool made() const { return made_; }

  // Cuts the regular file to its first `length` bytes (a device: nothing to cut).
  bool CutTo(uint64_t length, std::string* error);

  // A block: Create empties the file first, Open appends; Close leaves it taken.
  bool Create(std::string* error) override { return CutTo(0, error); }
  bool Open(std::string* error) override;
  bool Write(std::string_view bytes, std::string* error) override;
  bool Close(std::string* /*error*/) override { return true; }
  bool Finish(std::string* error) override { return Release(error); }
  std::string Name() const override { return path_; }

  // Lets other programs have the file: closes it. False when the close reports a
  // failure (a file system that writes late).
  bool Release(std::string* error);
  // Removes the file that TakeFile made, when its name still names it and it is still
  // empty (a writer that failed before its first byte), and releases it.
  void RemoveIfMadeAndEmpty();

 private:
  bool NamedByPath() const;

  std::string path_;
  int fd_ = -1;
  bool regular_ = false;
  bool made_ = false;
  bool stalled_ = false;  // see WriteThrough
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace micropinch
