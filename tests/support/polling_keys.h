#pragma once

#include <poll.h>
#include <unistd.h>

#include <optional>

#include "host/key_source.h"

namespace micropinch {

// For benchmarks: a key source that asks the operating system whether a key is waiting
// on standard input, as the terminal does (a poll that does not wait), and never has
// one. It counts how often it was asked.
class PollingKeys : public KeySource {
 public:
  bool KeyReady() override {
    ++asked;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ::poll(&p, 1, 0);
    return false;
  }
  std::optional<PcKey> WaitKey() override { return std::nullopt; }

  long asked = 0;
};

}  // namespace micropinch
