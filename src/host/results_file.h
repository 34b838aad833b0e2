#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/byte_sink.h"
#include "host/plain_file.h"

namespace micropinch {

// The results file "PZ41.OUT": plain text, exactly the bytes written to it, no header.
// Opened for one block at a time: Create empties it (or makes it) and opens it for
// writing, Open appends at its end (making it if it is missing). Writes go straight to
// the file, unbuffered, so a failure shows at the write that meets it and whatever was
// written before stays in the file. Errors come back as the system's words for them.
class ResultsFile : public ByteSink {
 public:
  static constexpr std::string_view kFileName = "PZ41.OUT";

  // The file lives in `directory`; empty means the current working directory.
  explicit ResultsFile(const std::filesystem::path& directory = {});
  ~ResultsFile() override;
  ResultsFile(const ResultsFile&) = delete;
  ResultsFile& operator=(const ResultsFile&) = delete;

  // REQUIRES: not open.
  bool Create(std::string* error) override;
  bool Open(std::string* error) override;
  bool Write(std::string_view bytes, std::string* error) override;
  // Closes even when it reports a failure; a closed file closes again without complaint.
  bool Close(std::string* error) override;
  // The path as the user reads it: "PZ41.OUT", or "DIR/PZ41.OUT".
  std::string Name() const override { return path_.string(); }

 private:
  std::filesystem::path path_;
  PlainFile file_;
};

}  // namespace micropinch
