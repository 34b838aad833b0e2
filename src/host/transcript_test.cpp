#include "host/transcript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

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

}  // namespace

}  // namespace micropinch
