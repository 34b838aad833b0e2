/*
 * Checks the parsing of a meminfo text against a table of fixed strings, and that the real query
 * gives a number above 0 on the machine that runs the tests.
 */
#include "host/available_memory.h"

#include <gtest/gtest.h>

namespace micropinch {

namespace {

TEST(AvailableMemory, ReadsMemAvailableOfMeminfo) {
  struct Case {
    const char* text;
    uint64_t bytes;
  };
  const Case cases[] = {
      {"MemTotal:       24576000 kB\nMemFree:         1000 kB\nMemAvailable:   23465368 kB\n",
       23465368ULL * 1024},
      {"MemAvailable: 1 kB\n", 1024},
      {"MemTotal:       24576000 kB\nMemFree:         1000 kB\n", 0},  // an old kernel
      {"XMemAvailable: 5 kB\n", 0},
      {"MemAvailable:   many kB\n", 0},
      {"MemAvailable:   12 MB\n", 0},
      {"", 0},
  };
  // The text is streamed too, so that a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(MemAvailableOf(c.text), c.bytes) << c.text;
}

TEST(AvailableMemory, TheMachineTellsSome) {
  EXPECT_GT(AvailableMemoryBytes(), 0u);
}

}  // namespace

}  // namespace micropinch
