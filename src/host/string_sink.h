#pragma once

#include <string>
#include <string_view>

#include "host/byte_sink.h"

namespace micropinch {

// A byte sink into a string that the caller owns: Create empties it, every write appends.
// For output that is gathered whole before it goes anywhere (a file replaced at once, a
// table handed to a script). Never fails.
class StringSink : public ByteSink {
 public:
  // REQUIRES: `bytes` outlives this.
  explicit StringSink(std::string& bytes) : bytes_(bytes) {}
  bool Open(std::string*) override { return true; }
  bool Create(std::string*) override {
    bytes_.clear();
    return true;
  }
  bool Write(std::string_view bytes, std::string*) override {
    bytes_ += bytes;
    return true;
  }
  bool Close(std::string*) override { return true; }
  std::string Name() const override { return "memory"; }

 private:
  std::string& bytes_;
};

}  // namespace micropinch
