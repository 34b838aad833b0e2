#pragma once

#include <cstdio>
#include <string>

#include "host/byte_sink.h"
#include "host/plain_file.h"

namespace micropinch {

// The printer "LPT1" on this host. The target is a device or file path, appended to
// and never emptied, or "|command", a pipe to a command the user chose (such as
// "lp -o raw"), run by the shell as given. Nothing is opened until something is
// printed, so a program that prints nothing leaves no trace. A file or device is
// closed after every block; a command is started once, at the first block, and stays
// open until Finish, so one run is one print job, not one job per table row. Bytes go
// through
// unchanged: text writers end their lines in CR LF themselves, and the hard copy's
// bit-image bytes are raw.
class PrinterDevice : public ByteSink {
 public:
  static constexpr const char* kDefaultTarget = "LPT1.PRN";

  explicit PrinterDevice(std::string target);
  ~PrinterDevice() override;

  bool Open(std::string* error) override;
  bool Write(std::string_view bytes, std::string* error) override;
  // Ends the block: a file or device is closed, a command's pipe only flushed.
  bool Close(std::string* error) override;
  // Closes everything, the command too, and says whether the command succeeded.
  bool Finish(std::string* error);
  std::string Name() const override { return target_; }

 private:
  bool IsPipe() const { return !target_.empty() && target_[0] == '|'; }

  std::string target_;
  std::FILE* pipe_ = nullptr;  // a command's pipe, open from the first block to Finish
  PlainFile file_;             // a file or device, open for one block
};

// The printer target: the --printer option when given, else the MICROPINCH_PRINTER
// environment variable when set and not empty, else the spool file "LPT1.PRN" in the
// current directory. Either argument may be null.
std::string ChoosePrinterTarget(const char* option, const char* environment);

}  // namespace micropinch
