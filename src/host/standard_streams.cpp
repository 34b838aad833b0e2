/*
 * Writes straight to the standard output and error descriptors, continuing after partial writes;
 * output failures go back to the caller, while status-line failures are dropped.
 */
#include "host/standard_streams.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace micropinch {

namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

size_t g_statusLength = 0;  // of the status line shown last

}  // namespace

bool StandardOutputSink::Write(std::string_view bytes, std::string* error) {
  while (!bytes.empty()) {
    // Cleared first because a write that returns 0 sets no errno, and a stale value would give a
    // misleading message.
    errno = 0;
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = errno != 0 ? std::strerror(errno) : "input/output error";
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

void ShowStatusLine(std::string_view text) {
  std::string line = "\r";
  line += text;
  // After a 10-character line, a 4-character text gets 6 blanks; the stored length is then 4, as
  // the blanks need no second erasing.
  if (text.size() < g_statusLength) line.append(g_statusLength - text.size(), ' ');
  g_statusLength = text.size();
  WriteAll(STDERR_FILENO, line);
}

void EndStatusLine() {
  // Length 0 means no visible status text, so a repeated call adds no blank line.
  if (g_statusLength > 0) WriteAll(STDERR_FILENO, "\n");
  g_statusLength = 0;
}

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  // Reached when the affinity call fails; this count may itself be 0 when unknown.
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace micropinch
