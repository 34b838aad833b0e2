#pragma once

#include <string>
#include <string_view>

namespace micropinch {

// A file written straight through the operating system, for the program's text
// devices (the results file, a printer that is a file or a device): no stdio buffer and
// no allocation, so a block costs an open, its writes and a close, and a failure shows
// at the call that meets it. Errors come back as the system's words for them.
class PlainFile {
 public:
  enum class Mode { kCreate, kAppend };  // kCreate empties an existing file

  PlainFile() = default;
  ~PlainFile();
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  bool Open(const char* path, Mode mode, std::string* error);
  bool Write(std::string_view bytes, std::string* error);
  // Closes even when it reports a failure; closing a closed file does nothing.
  bool Close(std::string* error);
  bool isOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace micropinch
