#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "host/byte_sink.h"
#include "host/plain_file.h"

namespace micropinch {

// A file at a path the user named, written as a byte sink: Create empties (or makes) it,
// Open appends to it. Writes go straight to the file, so whatever was written before a
// failure or a signal stays in it. Errors come back as the system's words for them.
class FileSink : public ByteSink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {}

  bool Create(std::string* error) override {
    return file_.Open(path_.c_str(), PlainFile::Mode::kCreate, error);
  }
  bool Open(std::string* error) override {
    return file_.Open(path_.c_str(), PlainFile::Mode::kAppend, error);
  }
  bool Write(std::string_view bytes, std::string* error) override {
    return file_.Write(bytes, error);
  }
  bool Close(std::string* error) override { return file_.Close(error); }
  std::string Name() const override { return path_; }

 private:
  std::string path_;
  PlainFile file_;
};

}  // namespace micropinch
