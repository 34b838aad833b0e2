#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace micropinch {

// Runs `body` in a child process and waits for it up to `deadline`: for code that must
// neither hang nor end the program (a device that never opens, a broken pipe). Returns
// what the body returned, empty for success, or why it did not return: "did not finish
// within N s" (the child is then killed) or "ended by signal N". The body must not use
// the test framework's checks, which the parent would not see; it says what went wrong
// in its result instead.
inline std::string InChild(std::chrono::seconds deadline,
                           const std::function<std::string()>& body) {
  int result[2];
  // Close-on-exec, so that what the body starts (a printer command) does not keep the
  // pipe open after the child has ended.
  if (::pipe2(result, O_CLOEXEC) != 0) return "cannot make a pipe";
  const pid_t child = ::fork();
  if (child < 0) return "cannot fork";
  if (child == 0) {
    ::close(result[0]);
    std::string outcome;
    try {
      outcome = body();
    } catch (const std::exception& e) {
      outcome = std::string("threw: ") + e.what();
    }
    for (size_t at = 0; at < outcome.size();) {
      const ssize_t n = ::write(result[1], outcome.data() + at, outcome.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(result[1]);
  std::string outcome;
  const auto end = std::chrono::steady_clock::now() + deadline;
  bool finished = false;
  while (!finished) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{result[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(result[0], buffer, sizeof buffer);
    if (n > 0) {
      outcome.append(buffer, static_cast<size_t>(n));
    } else {
      finished = true;  // the child has ended, or closed the pipe on its way out
    }
  }
  ::close(result[0]);
  if (!finished) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return "did not finish within " + std::to_string(deadline.count()) + " s";
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return outcome;
}

}  // namespace micropinch
