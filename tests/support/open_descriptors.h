#pragma once

#include <filesystem>

namespace micropinch {

// How many file descriptors the process has open, as Linux lists them in /proc/self/fd
// (the listing's own descriptor included, so only differences between two counts mean
// anything): for telling whether a call opened or closed something.
inline int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace micropinch
