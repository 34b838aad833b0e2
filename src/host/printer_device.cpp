#include "host/printer_device.h"

#include <fcntl.h>
#include <spawn.h>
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

// The longest piece of a command's output that a reason quotes, in bytes.
constexpr size_t kOutputQuoted = 200;

bool Fail(const std::string& reason, std::string* error) {
  if (error) *error = reason;
  return false;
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
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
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
    why = CommandEnded(kCommandEndWaitMs) ? EndOfCommand() : "the command stopped reading";
  }
  return FailJob(why, error);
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
  if (pipe_ >= 0 && !jobFailed_ && !Drained(kCommandEndWaitMs)) {
    FailJob(EndOfCommand(), error);
    finished = false;
  }
  ClosePipe();  // the command reads to the end of its input and ends
  // A failed job has told its failure; its command is not waited for.
  if (command_ >= 0 && !jobFailed_ && CommandEnded(kCommandEndWaitMs) && !CommandSucceeded()) {
    *error = EndOfCommand();
    finished = false;
  }
  if (command_ >= 0) CommandEnded(0);
  command_ = -1;  // a command still running finishes by itself
  CloseDescriptor(&output_);
  ended_ = false;
  stalled_ = false;
  jobFailed_ = false;
  jobError_.clear();
  return finished;
}

bool PrinterDevice::CommandEnded(int waitMs) {
  if (ended_) return true;
  if (command_ < 0) return false;
  for (int waited = 0;; waited += 5) {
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
    if (waited >= waitMs) return false;
    const timespec pause{0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

bool PrinterDevice::Drained(int waitMs) {
  for (int waited = 0;; waited += 5) {
    int unread = 0;
    if (::ioctl(pipe_, FIONREAD, &unread) != 0 || unread == 0) return true;
    if (CommandEnded(0)) return false;
    if (waited >= waitMs) return true;  // still reading, slowly
    const timespec pause{0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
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
  std::string line(text.substr(0, kOutputQuoted));
  // One line of plain characters for the console, whatever the command wrote.
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) c = '?';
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
