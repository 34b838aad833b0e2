#include "host/transcript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_directory.h"

namespace micropinch {

namespace {

// Both ends of a pipe, closed when the test ends.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
  int readEnd() const { return ends[0]; }
  int writeEnd() const { return ends[1]; }
};

TEST(StreamKeys, FlushesTheTranscriptBeforeItWaitsForAKey) {
  // A prompt still in the stream's buffer when the program waits for its answer would
  // never be seen: the key source puts it out first.
  TempDirectory directory("transcript");
  const std::string path = directory.File("transcript.txt");
  std::FILE* transcript = std::fopen(path.c_str(), "w");
  ASSERT_NE(transcript, nullptr);
  std::setvbuf(transcript, nullptr, _IOFBF, 4096);
  std::fputs("press any key to continue ...", transcript);
  Pipe input;
  ASSERT_EQ(::write(input.writeEnd(), "k", 1), 1);
  StreamKeys keys(input.readEnd(), transcript);
  std::optional<PcKey> key = keys.WaitKey();
  EXPECT_EQ(ReadWholeFile(path), "press any key to continue ...");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, 'k');
  std::fclose(transcript);
}

TEST(DescribeOutput, NamesTheFileOrTheKindOfStream) {
  TempDirectory directory("transcript");
  const std::string path = directory.File("out.txt");
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  EXPECT_EQ(DescribeOutput(file), std::filesystem::canonical(path).string());
  ::close(file);

  Pipe pipe;
  EXPECT_EQ(DescribeOutput(pipe.writeEnd()), "a pipe");

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(DescribeOutput(pair[0]), "a socket");
  ::close(pair[0]);
  ::close(pair[1]);

  const int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  EXPECT_EQ(DescribeOutput(null), "/dev/null");
  ::close(null);
}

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

// The transcript carries the text and the bell and tab characters; other control
// characters (an ESC echoed for a cursor key, a carriage return) are left out, and a
// text of nothing else opens no line.
TEST(TranscriptSink, LeavesOutControlCharactersButTheBellAndTab) {
  TempDirectory directory("transcript");
  const std::string path = directory.File("transcript.txt");
  std::FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  TranscriptSink transcript(out);
  transcript.Text("\x1b");
  transcript.CursorMoved();  // nothing on the line yet: no line end
  transcript.Text(std::string_view("a\x1b[1mb\a\tc\r\0d\x1f", 13));
  transcript.Text("\x1b");
  transcript.Text("e");
  transcript.CursorMoved();  // ends the line of text
  transcript.Text("\r\n");
  transcript.CursorMoved();
  std::fclose(out);
  EXPECT_EQ(ReadWholeFile(path), "a[1mb\a\tcde\n");
}

}  // namespace

}  // namespace micropinch
