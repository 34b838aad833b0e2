#pragma once

#include <cstdio>
#include <string>

#include "host/key_source.h"
#include "host/screen_sink.h"

namespace micropinch {

// The console as a plain transcript: the text and line ends the program writes, in
// order, with no escape sequences. Used by the batch mode and whenever the standard
// output is not a terminal. A cursor placement or a cleared window after text on the
// same line starts a new line, so texts never run into each other. Each line is written
// out at its end, whatever buffering the stream has, so that a program ended by a
// signal leaves a transcript that ends with a whole line (a whole row of the table).
class TranscriptSink : public ScreenSink {
 public:
  explicit TranscriptSink(std::FILE* out) : out_(out) {}
  void Text(std::string_view text) override;
  void LineEnd() override;
  void CursorMoved() override;
  void Bell() override {}  // the bell character is part of the text already

 private:
  std::FILE* out_;
  bool lineOpen_ = false;
};

// Keys read from a stream (a pipe, a file, or a terminal in its line mode): one byte a
// key, a line feed is Enter. End of input ends the input; until then the keys only
// count as waiting once they have arrived. Before it waits for a key it flushes
// `transcript` (when given), so that the prompt the key answers is out to be read.
class StreamKeys : public KeySource {
 public:
  explicit StreamKeys(int fd, std::FILE* transcript = nullptr) : fd_(fd), transcript_(transcript) {}
  bool KeyReady() override;
  std::optional<PcKey> WaitKey() override;

 private:
  bool ReadByte();

  int fd_;
  std::FILE* transcript_;
  bool ended_ = false;
  bool haveByte_ = false;
  unsigned char byte_ = 0;
};

// Where a transcript written to `fd` goes, for a notice: the path of the file or
// device it is open on, "a pipe" or "a socket".
std::string DescribeOutput(int fd);

// No keyboard at all: never a key waiting; waiting for one ends the input.
class NoKeys : public KeySource {
 public:
  bool KeyReady() override { return false; }
  std::optional<PcKey> WaitKey() override { return std::nullopt; }
};

}  // namespace micropinch
