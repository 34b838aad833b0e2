#pragma once

#include <string>

#include "host/byte_sink.h"

namespace micropinch {

// A printer in memory for tests: keeps every byte that reached it.
class MemoryByteSink : public ByteSink {
 public:
  bool Open(std::string*) override { return true; }
  bool Write(std::string_view data, std::string*) override {
    bytes += data;
    return true;
  }
  bool Close(std::string*) override { return true; }
  std::string Name() const override { return "memory"; }

  std::string bytes;
};

}  // namespace micropinch
