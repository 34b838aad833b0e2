#include "host/transcript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace micropinch {

namespace {

// Everything the pipe holds now, without waiting.
std::string Available(int fd) {
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  return got;
}

// Standard output redirected to a file or a pipe is block-buffered: a line is written out
// at its end all the same, so that a signal never leaves a row half written, and text
// without a line end yet waits for it.
TEST(TranscriptSink, EachLineIsWrittenOutAtItsEnd) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
  std::FILE* out = ::fdopen(ends[1], "w");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::setvbuf(out, nullptr, _IOFBF, 1 << 16), 0);
  TranscriptSink transcript(out);
  transcript.Text(" 0.010000 0  1.0+0 ");
  transcript.Text("  2.0+1 ");
  transcript.LineEnd();
  transcript.Text("the next row, half");
  EXPECT_EQ(Available(ends[0]), " 0.010000 0  1.0+0   2.0+1 \n");
  transcript.LineEnd();
  EXPECT_EQ(Available(ends[0]), "the next row, half\n");
  std::fclose(out);
  ::close(ends[0]);
}

}  // namespace

}  // namespace micropinch
