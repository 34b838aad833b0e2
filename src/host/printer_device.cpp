#include "host/printer_device.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace micropinch {

namespace {

std::string Reason(const std::string& what, const std::string& target) {
  return what + " " + target + ": " + std::strerror(errno);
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
  std::string why;
  if (IsPipe()) {
    if (pipe_ != nullptr) return true;
    // A command that goes away must give a write error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);  // the command must not inherit unwritten output
    errno = 0;
    pipe_ = ::popen(target_.c_str() + 1, "w");
    if (pipe_ != nullptr) return true;
    why = std::strerror(errno);
  } else if (file_.isOpen() || file_.Open(target_.c_str(), PlainFile::Mode::kAppend, &why)) {
    return true;
  }
  *error = "cannot open the printer " + target_ + ": " + why;
  return false;
}

bool PrinterDevice::Write(std::string_view bytes, std::string* error) {
  std::string why;
  if (IsPipe()) {
    if (pipe_ == nullptr) {
      why = "not open";
    } else {
      errno = 0;
      if (std::fwrite(bytes.data(), 1, bytes.size(), pipe_) == bytes.size()) return true;
      why = std::strerror(errno);
    }
  } else if (file_.Write(bytes, &why)) {
    return true;
  }
  *error = "cannot write to the printer " + target_ + ": " + why;
  return false;
}

bool PrinterDevice::Close(std::string* error) {
  if (!IsPipe()) return Finish(error);
  if (pipe_ == nullptr) return true;
  errno = 0;
  if (std::fflush(pipe_) == 0) return true;
  *error = Reason("cannot write to the printer", target_);
  return false;
}

bool PrinterDevice::Finish(std::string* error) {
  std::string why;
  if (!IsPipe()) {
    if (file_.Close(&why)) return true;
    *error = "cannot write to the printer " + target_ + ": " + why;
    return false;
  }
  if (pipe_ == nullptr) return true;
  std::FILE* pipe = pipe_;
  pipe_ = nullptr;
  errno = 0;
  const int status = ::pclose(pipe);
  if (status == -1) {
    *error = Reason("cannot finish the printer command", target_);
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "the printer command " + target_.substr(1) + " failed" +
             (WIFEXITED(status) ? " with exit status " + std::to_string(WEXITSTATUS(status))
                                : std::string());
    return false;
  }
  return true;
}

}  // namespace micropinch
