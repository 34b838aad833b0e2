#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "host/byte_sink.h"

namespace micropinch {

// A printer or results file in memory for tests: keeps every byte that reached it,
// counts the calls, and fails at opening, writing, closing or finishing when told to. Create
// empties the bytes, as the results file's first block of a run does; a failing open
// fails Open and Create alike and leaves the bytes as they were. Calls out of order
// (opened twice, written or closed while closed) are written down in `misuse` rather
// than stopping the test, so that benchmarks can use the sink too.
class MemoryByteSink : public ByteSink {
 public:
  explicit MemoryByteSink(std::string name = "memory") : name_(std::move(name)) {}

  bool Open(std::string* error) override {
    ++opens;
    return OpenBlock(error);
  }
  bool Create(std::string* error) override {
    ++creates;
    if (!OpenBlock(error)) return false;
    bytes.clear();
    return true;
  }
  bool Write(std::string_view data, std::string* error) override {
    ++writes;
    if (!open_) misuse += "written while closed; ";
    if (failWrite) return Fail(error, writeFailure);
    bytes += data;
    return true;
  }
  bool Close(std::string* error) override {
    ++closes;
    if (!open_) misuse += "closed while closed; ";
    open_ = false;
    if (failClose) return Fail(error, closeFailure);
    return true;
  }
  bool Finish(std::string* error) override {
    ++finishes;
    if (open_) misuse += "finished while open; ";
    if (failFinish) return Fail(error, finishFailure);
    return true;
  }
  std::string Name() const override { return name_; }
  bool isOpen() const { return open_; }

  std::string bytes;   // everything that reached the device, in order
  std::string misuse;  // empty while the calls came in a sensible order
  int opens = 0, creates = 0, writes = 0, closes = 0, finishes = 0;
  bool failOpen = false, failWrite = false, failClose = false, failFinish = false;
  std::string openFailure = "device not ready";  // the words of each failure
  std::string writeFailure = "device full";
  std::string closeFailure = "device gone";
  std::string finishFailure = "the job failed";

 private:
  bool OpenBlock(std::string* error) {
    if (open_) misuse += "opened twice; ";
    if (failOpen) return Fail(error, openFailure);
    open_ = true;
    return true;
  }
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }

  std::string name_;
  bool open_ = false;
};

}  // namespace micropinch
