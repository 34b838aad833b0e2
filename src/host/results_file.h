#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/byte_sink.h"
#include "host/plain_file.h"

namespace micropinch {

// The results file "PZ41.OUT": plain text, exactly the bytes written to it, no header.
// Written in blocks: Create empties it (or makes it) for the first block, Open appends
// at its end (making it if it is missing). Every write goes to the end of the file,
// unbuffered, so a failure shows at the write that meets it and whatever was written
// before stays in the file, also when the program crashes. Errors come back as the
// system's words for them. Nothing waits: a named pipe without a reader, or one that
// takes nothing, fails as PlainFile says.
//
// One run at a time: runs started together in one folder would otherwise empty the file
// under each other and mix their rows. The run whose Create empties the file holds it
// (an advisory lock, on a regular file only) until Finish, the end of its run; a Create
// while another run holds it fails with kTakenByAnotherRun, and so does every later
// Create of this program run, so that the other run's file is never emptied half-way
// through or after it is complete. The lock is held by a descriptor open for appending
// from Create to Finish, and the blocks are written through it, a block costing its
// writes alone (PlainFile::StillNamedBy). A block goes to the file that the name
// PZ41.OUT names, so once the name names another file (or none) the blocks open it by
// the name again, one open and close each, as they do for a device or a named pipe.
class ResultsFile : public ByteSink {
 public:
  static constexpr std::string_view kFileName = "PZ41.OUT";
  static constexpr const char* kTakenByAnotherRun = "another run is writing it";

  // The file lives in `directory`; empty means the current working directory.
  explicit ResultsFile(const std::filesystem::path& directory = {});
  ~ResultsFile() override;
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;

  // REQUIRES: no block open.
  bool Create(std::string* error) override;
  bool Open(std::string* error) override;
  bool Write(std::string_view bytes, std::string* error) override;
  // Ends the block; closes what the block opened, even when it reports a failure. A
  // block ended closes again without complaint.
  bool Close(std::string* error) override;
  // The end of the run: the file is closed and left to other runs. False when the
  // closing reports a failure (a file system that writes late).
  bool Finish(std::string* error) override;
  // The path as the user reads it: "PZ41.OUT", or "DIR/PZ41.OUT".
  std::string Name() const override { return path_.string(); }

 private:
  // Takes the file for this run; false when it cannot be opened or another run has it.
  bool TakeForTheRun(std::string* error);
  bool LeaveToOtherRuns(std::string* error);

  std::filesystem::path path_;
  PlainFile file_;              // opened by the name for one block
  PlainFile held_;              // holds the lock, from Create to Finish
  PlainFile* block_ = nullptr;  // what the block writes to: held_ or file_
  bool takenByOther_ = false;   // a Create found the file held by another run
};

}  // namespace micropinch
