#include "host/transcript.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace micropinch {

void TranscriptSink::Text(std::string_view text) {
  // Control characters other than the bell and tab have no place in a transcript: an
  // ESC echoed for a cursor key would start an escape sequence on a later terminal. The
  // characters between them go to the stream in one call, not one call each.
  size_t from = 0;
  const auto put = [&](size_t to) {
    if (to == from) return;
    std::fwrite(text.data() + from, 1, to - from, out_);
    lineOpen_ = true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 32 && c != '\a' && c != '\t') {
      put(i);
      from = i + 1;
    }
  }
  put(text.size());
}

void TranscriptSink::LineEnd() {
  std::fputc('\n', out_);
  std::fflush(out_);
  lineOpen_ = false;
}

void TranscriptSink::CursorMoved() {
  if (lineOpen_) LineEnd();
  std::fflush(out_);
}

bool StreamKeys::ReadByte() {
  ssize_t n;
  do {
    n = ::read(fd_, &byte_, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) {
    ended_ = true;
    return false;
  }
  haveByte_ = true;
  return true;
}

bool StreamKeys::KeyReady() {
  if (haveByte_) return true;
  if (ended_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP)) == 0) return false;
  return ReadByte();  // readable may mean the end: that is no key
}

std::optional<PcKey> StreamKeys::WaitKey() {
  if (!haveByte_ && transcript_) std::fflush(transcript_);
  if (!haveByte_ && (ended_ || !ReadByte())) return std::nullopt;
  haveByte_ = false;
  unsigned char c = byte_ == '\n' ? 13 : byte_;
  return PcKey{c, 0};
}

std::string DescribeOutput(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    if (S_ISFIFO(info.st_mode)) return "a pipe";
    if (S_ISSOCK(info.st_mode)) return "a socket";
  }
  // Linux names what a descriptor is open on in /proc.
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
  if (n > 0 && n < static_cast<ssize_t>(sizeof path) && path[0] == '/')
    return std::string(path, static_cast<size_t>(n));
  return "descriptor " + std::to_string(fd);
}

}  // namespace micropinch
