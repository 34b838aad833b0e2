#include "host/printer_device.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

extern char** environ;

namespace micropinch {

namespace {

// The longest piece of a command's output that a reason quotes, in characters.
constexpr size_t kOutputQuoted = 200;

bool Fail(const std::string& reason, std::string* error) {
  if (error) *error = reason;
  return false;
}

long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Pause() {
  const timespec pause{0, 5 * 1000 * 1000};
  ::nanosleep(&pause, nullptr);
}

void CloseDescriptor(int* fd) {
  if (*fd < 0) return;
  ::close(*fd);
  *fd = -1;
}

// Where a command's standard output and standard error go: memory of our own, or
// nowhere when there is none to be had.
int OutputKeeper() {
  int fd = ::memfd_create("micropinch-printer-output", MFD_CLOEXEC);
  if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

std::string ChoosePrinterTarget(const char* option, const char* environment) {
  if (option != nullptr && *option != '\0') return option;
  if (environment != nullptr && *environment != '\0') return environment;
  return PrinterDevice::kDefaultTarget;
}

PrinterDevice::PrinterDevice(std::string target) : target_(std::move(target)) {}

PrinterDevice::~PrinterDevice() {
  std::string ignored;
  Finish(&ignored);
}

bool PrinterDevice::Open(std::string* error) {
  if (!IsPipe()) {
    return file_.StillNamedBy(target_.c_str()) ||
           file_.Open(target_.c_str(), PlainFile::Mode::kAppend, error);
  }
  if (jobFailed_) return Fail(jobError_, error);
  return command_ >= 0 || StartCommand(error);
}

bool PrinterDevice::StartCommand(std::string* error) {
  ReapLeftCommands();
  SurviveBrokenPipes();  // a command that goes away must give a write error, not end us
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) {
    return FailJob(std::string("cannot start the command: ") + std::strerror(errno), error);
  }
  output_ = OutputKeeper();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  if (output_ >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output_, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_, STDERR_FILENO);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // the command gets the signal we ignore
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A process group of its own, so that ending the command ends what the shell started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::string shell = "sh", option = "-c", command = target_.substr(1);
  char* argv[] = {shell.data(), option.data(), command.data(), nullptr};
  pid_t pid = -1;
  const int started = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  if (started != 0) {
    ::close(input[1]);
    CloseDescriptor(&output_);
    return FailJob(std::string("cannot start the command: ") + std::strerror(started), error);
  }
  ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
  pipe_ = input[1];
  command_ = pid;
  ended_ = false;
  return true;
}

bool PrinterDevice::Write(std::string_view bytes, std::string* error) {
  if (!IsPipe()) return file_.Write(bytes, error);
  if (jobFailed_) return Fail(jobError_, error);
  if (pipe_ < 0) return Fail("not open", error);
  std::string why;
  if (WriteThrough(pipe_, bytes, &stalled_, &why)) return true;
  if (errno == EPIPE) {
    // The command has closed its input: it is ending, or it stopped reading.
    why = CommandEnded(kCommandWaitMs) ? EndOfCommand() : "the command stopped reading";
  }
  return FailJob(why, error);
}

bool PrinterDevice::WriteWhole(std::string_view bytes, std::string* error) {
  if (IsPipe() || !file_.isOpen()) return Write(bytes, error);
  const int fd = file_.descriptor();
  const long deadline = NowMs() + kLockWaitMs;
  int locked;
  for (;;) {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
    if (locked == 0 || (errno != EWOULDBLOCK && errno != EINTR)) break;
    if (NowMs() >= deadline) return Fail(kLockedByAnother, error);
    Pause();
  }
  // A file system without locks: written as it is, in one go where it can.
  const bool written = file_.Write(bytes, error);
  if (locked == 0) ::flock(fd, LOCK_UN);
  return written;
}

bool PrinterDevice::Close(std::string* error) {
  // A regular file stays open for the next block of the job: its writes are in it.
  if (!IsPipe()) return file_.isRegular() || file_.Close(error);
  if (jobFailed_ || command_ < 0) return true;  // a failure is told once, where it was met
  if (CommandEnded(0) && !CommandSucceeded()) return FailJob(EndOfCommand(), error);
  return true;
}

bool PrinterDevice::Finish(std::string* error) {
  if (!IsPipe()) {
    file_.ForgetStall();
    return file_.Close(error);
  }
  bool finished = true;
  // A failed job has told its failure; its command is only ended.
  if (command_ >= 0 && !jobFailed_) {
    std::string why;
    if (!HandOver(&why)) {
      jobFailed_ = true;
      finished = false;
      if (error) *error = why;
    }
  }
  ClosePipe();
  if (command_ >= 0) {
    if (jobFailed_) {
      EndCommand();
    } else if (!CommandEnded(0)) {
      left_.push_back(command_);  // it has all of its job; it finishes by itself
    }
  }
  ReapLeftCommands();
  command_ = -1;
  CloseDescriptor(&output_);
  ended_ = false;
  stalled_ = false;
  jobFailed_ = false;
  jobError_.clear();
  return finished;
}

bool PrinterDevice::HandOver(std::string* why) {
  if (!WaitUntilRead(why)) return false;
  ClosePipe();  // the command reads to the end of its input and ends
  if (CommandEnded(kCommandWaitMs) && !CommandSucceeded()) {
    *why = EndOfCommand();
    return false;
  }
  return true;
}

bool PrinterDevice::CommandEnded(int waitMs) {
  if (ended_) return true;
  if (command_ < 0) return false;
  const long deadline = NowMs() + waitMs;
  for (;;) {
    const pid_t reaped = ::waitpid(command_, &status_, WNOHANG);
    if (reaped == command_) {
      ended_ = true;
      return true;
    }
    if (reaped < 0 && errno != EINTR) {
      // Reaped by someone else: its end is unknown, and taken as a success.
      status_ = 0;
      ended_ = true;
      return true;
    }
    if (NowMs() >= deadline) return false;
    Pause();
  }
}

bool PrinterDevice::WaitUntilRead(std::string* why) {
  if (pipe_ < 0) return true;
  int unread = -1;
  long since = NowMs();  // when the command last took a byte
  for (;;) {
    int left = 0;
    if (::ioctl(pipe_, FIONREAD, &left) != 0 || left == 0) return true;
    if (CommandEnded(0)) {
      // It may have read the last bytes on its way out.
      if (::ioctl(pipe_, FIONREAD, &left) != 0 || left == 0) return true;
      *why = EndOfCommand();
      return false;
    }
    if (left != unread) {
      unread = left;
      since = NowMs();
    } else if (NowMs() - since >= kCommandWaitMs) {
      EndCommand();
      *why = kCommandTookNothing;
      return false;
    }
    Pause();
  }
}

void PrinterDevice::EndCommand() {
  if (command_ < 0 || ended_) return;
  ::kill(-command_, SIGTERM);
  // Its end is looked at without reaping it, so that the group's number stays the
  // command's own while what is left of the group is killed.
  const long deadline = NowMs() + kCommandGraceMs;
  for (;;) {
    siginfo_t info{};
    const int looked =
        ::waitid(P_PID, static_cast<id_t>(command_), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((looked == 0 && info.si_pid == command_) || (looked != 0 && errno != EINTR)) break;
    if (NowMs() >= deadline) break;
    Pause();
  }
  ::kill(-command_, SIGKILL);
  if (!CommandEnded(kCommandGraceMs)) left_.push_back(command_);  // beyond our reach
}

void PrinterDevice::ReapLeftCommands() {
  std::erase_if(left_, [](pid_t pid) {
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    return reaped == pid || (reaped < 0 && errno == ECHILD);
  });
}

bool PrinterDevice::CommandSucceeded() const {
  return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

std::string PrinterDevice::EndOfCommand() const {
  std::string reason;
  if (CommandSucceeded()) {
    reason = "the command ended before it had read everything";
  } else if (WIFEXITED(status_)) {
    reason = "the command failed with exit status " + std::to_string(WEXITSTATUS(status_));
  } else {
    reason = "the command was ended by signal " + std::to_string(WTERMSIG(status_));
  }
  const std::string said = LastLineOfOutput();
  if (!said.empty()) reason += ": " + said;
  return reason;
}

std::string PrinterDevice::LastLineOfOutput() const {
  struct stat info {};
  if (output_ < 0 || ::fstat(output_, &info) != 0 || info.st_size <= 0) return "";
  char tail[1024];
  const off_t size = info.st_size;
  const off_t from = std::max<off_t>(0, size - static_cast<off_t>(sizeof tail));
  const ssize_t n = ::pread(output_, tail, static_cast<size_t>(size - from), from);
  if (n <= 0) return "";
  std::string_view text(tail, static_cast<size_t>(n));
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  const size_t lineStart = text.find_last_of('\n');
  if (lineStart != std::string_view::npos) text.remove_prefix(lineStart + 1);
  // One line of printable characters for the console, whatever the command wrote: a
  // control byte or a byte beyond ASCII is written as \xNN.
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte >= 32 && byte < 127;
    if (line.size() + (plain ? 1 : 4) > kOutputQuoted) break;
    if (plain) {
      line += c;
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      line += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
    }
  }
  return line;
}

bool PrinterDevice::FailJob(const std::string& reason, std::string* error) {
  jobFailed_ = true;
  jobError_ = reason;
  ClosePipe();
  if (error) *error = reason;
  return false;
}

void PrinterDevice::ClosePipe() {
  CloseDescriptor(&pipe_);
}

}  // namespace micropinch
