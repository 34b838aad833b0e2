#pragma once

#include <sys/types.h>

#include <string>

#include "host/byte_sink.h"
#include "host/plain_file.h"

namespace micropinch {

// The printer "LPT1" on this host. The target is a device or file path, appended to
// and never emptied, or "|command", a pipe to a command the user chose (such as
// "lp -o raw"), run by the shell as given. Nothing is opened until something is
// printed, so a program that prints nothing leaves no trace. A regular file (the spool
// file) stays open from the first block of a job to Finish, each block costing its
// writes alone (PlainFile::StillNamedBy): once the name names another file (or none),
// the next block opens it by the name again. A device or a named pipe is opened and
// closed for every block. A command is started at the first block of a job and stays
// open until Finish ends the job, so one run is one print job, not one job per table
// row. Bytes go through unchanged: text writers end their lines in CR LF themselves,
// and the hard copy's bit-image bytes are raw.
//
// Whatever the printer does, the program does not hang on it: a file or device is
// opened and written as PlainFile says (a named pipe without a reader fails at once, a
// target that takes nothing fails after kStallLimitMs), and so is a command's pipe. A
// command's standard output and standard error are kept, not shown, since they would
// land on the full-screen display; when the command fails, its last line of them is
// part of the reason. A command that fails, stops reading or takes nothing ends the
// job: every later block of the job fails with the same reason, without starting the
// command again. Errors are reasons alone ("No space left on device", "the command
// failed with exit status 127: sh: 1: lp: not found").
class PrinterDevice : public ByteSink {
 public:
  static constexpr const char* kDefaultTarget = "LPT1.PRN";
  // How long the end of a job waits for a command to end once its input is closed, in
  // milliseconds; a command still running then is left to finish by itself.
  static constexpr int kCommandEndWaitMs = 3000;

  explicit PrinterDevice(std::string target);
  ~PrinterDevice() override;
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  bool Open(std::string* error) override;
  bool Write(std::string_view bytes, std::string* error) override;
  // Ends the block: a device is closed (a regular file waits for the next block); for a
  // command, a command that has ended with an error fails the block.
  bool Close(std::string* error) override;
  // Ends the job: the command is given the time to read what it was sent, its input
  // is closed, the command waited for (each up to kCommandEndWaitMs) and its end
  // judged: it fails the job when it failed, or ended with bytes unread. The next block
  // starts a new job.
  bool Finish(std::string* error) override;
  std::string Name() const override { return target_; }

 private:
  bool IsPipe() const { return !target_.empty() && target_[0] == '|'; }
  bool StartCommand(std::string* error);
  // Whether the command has ended, waiting for it up to `waitMs`.
  bool CommandEnded(int waitMs);
  // False when the command has ended with bytes of its input unread; waits up to
  // `waitMs` for it to read them.
  bool Drained(int waitMs);
  bool CommandSucceeded() const;
  // How the command ended, with its last line of output.
  std::string EndOfCommand() const;
  std::string LastLineOfOutput() const;
  bool FailJob(const std::string& reason, std::string* error);
  void ClosePipe();

  std::string target_;
  PlainFile file_;        // a file for the job, a device for one block
  pid_t command_ = -1;    // the job's command, from the first block to Finish
  bool ended_ = false;    // it has ended, as status_ says
  int status_ = 0;        // its wait status
  int pipe_ = -1;         // its standard input, non-blocking
  int output_ = -1;       // its standard output and error, kept in memory
  bool stalled_ = false;  // see WriteThrough
  bool jobFailed_ = false;
  std::string jobError_;  // the reason every later block of a failed job fails with
};

// The printer target: the --printer option when given, else the MICROPINCH_PRINTER
// environment variable when set and not empty, else the spool file "LPT1.PRN" in the
// current directory. Either argument may be null.
std::string ChoosePrinterTarget(const char* option, const char* environment);

}  // namespace micropinch
