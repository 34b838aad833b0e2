#include "host/printer_device.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>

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
  if (stream_ != nullptr) return true;
  errno = 0;
  if (IsPipe()) {
    // A command that goes away must give a write error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);  // the command must not inherit unwritten output
    stream_ = ::popen(target_.c_str() + 1, "w");
  } else {
    stream_ = std::fopen(target_.c_str(), "ab");
  }
  if (stream_ == nullptr) {
    *error = Reason("cannot open the printer", target_);
    return false;
  }
  return true;
}

bool PrinterDevice::Write(std::string_view bytes, std::string* error) {
  if (stream_ == nullptr) {
    *error = "the printer " + target_ + " is not open";
    return false;
  }
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    *error = Reason("cannot write to the printer", target_);
    return false;
  }
  return true;
}

bool PrinterDevice::Close(std::string* error) {
  if (stream_ == nullptr) return true;
  if (IsPipe()) {
    errno = 0;
    if (std::fflush(stream_) == 0) return true;
    *error = Reason("cannot write to the printer", target_);
    return false;
  }
  return Finish(error);
}

bool PrinterDevice::Finish(std::string* error) {
  if (stream_ == nullptr) return true;
  std::FILE* stream = stream_;
  stream_ = nullptr;
  errno = 0;
  if (IsPipe()) {
    int status = ::pclose(stream);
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
  bool ok = std::fflush(stream) == 0;
  ok = std::fclose(stream) == 0 && ok;
  if (!ok) *error = Reason("cannot write to the printer", target_);
  return ok;
}
