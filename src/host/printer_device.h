#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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
// closed for every block. Bytes go through unchanged: text writers end their lines in
// CR LF themselves, and the hard copy's bit-image bytes are raw.
//
// A job runs from its first block to Finish: a run's table is one job, not one per row,
// and each hard copy is a job of its own. A command is started at the first block of a
// job and stays open until Finish ends the job, so a spooler such as lp gets one
// request per job and prints it when the job ends. The command runs in a process group
// of its own, so that ending it ends whatever the shell started for it.
//
// Whatever the printer does, the program does not hang on it: a file or device is
// opened and written as PlainFile says (a named pipe without a reader fails at once, a
// target that takes nothing fails after kStallLimitMs), and so is a command's pipe. The
// end of a job waits for a command to read what it was sent for as long as it goes on
// reading, but no longer than kCommandWaitMs without taking a byte, and then for its end,
// up to kCommandWaitMs. The job has been taken whole when the command has read all of
// it and has not failed: it ended with exit status 0, or it is still at work with all
// of its input read (a spooler talking to a slow printer), and is then left to finish
// by itself, unjudged. A command that takes nothing for that long, or whose job has
// failed while it still runs, is ended (SIGTERM to its process group, SIGKILL after
// kCommandGraceMs) and reaped: no command is left behind waiting for its input.
//
// A command's standard output and standard error are kept, not shown, since they would
// land on the full-screen display; when the command fails, its last line of them, in
// printable characters, is part of the reason. A command that fails, stops reading or
// takes nothing ends the job: every later block of the job fails with the same reason,
// without starting the command again. Errors are reasons alone ("No space left on
// device", "the command failed with exit status 127: sh: 1: lp: not found").
//
// Bytes written with WriteWhole to a file or device are written under an exclusive
// lock (flock) on it, so that programs printing into one spool file at once never mix
// their hard copies; the lock is waited for up to kLockWaitMs.
class PrinterDevice : public ByteSink {
 public:
  static constexpr const char* kDefaultTarget = "LPT1.PRN";
  // How long the end of a job waits for a command that takes nothing, and then for its
  // end once its input is closed, in milliseconds.
  static constexpr int kCommandWaitMs = 3000;
  // How long a command that is being ended is given between SIGTERM and SIGKILL, ms.
  static constexpr int kCommandGraceMs = 500;
  // How long WriteWhole waits for the lock that another program holds, ms.
  static constexpr int kLockWaitMs = 3000;
  // The reason for a command that took nothing for kCommandWaitMs at the end of a job.
  static constexpr const char* kCommandTookNothing =
      "the command has taken nothing for 3 s and was ended";
  // The reason for a file that another program kept locked for kLockWaitMs.
  static constexpr const char* kLockedByAnother = "another program has held it for 3 s";

  explicit PrinterDevice(std::string target);
  ~PrinterDevice() override;
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  bool Open(std::string* error) override;
  bool Write(std::string_view bytes, std::string* error) override;
  // As Write; a file or device takes the bytes under its lock, whole.
  bool WriteWhole(std::string_view bytes, std::string* error) override;
  // Ends the block: a device is closed (a regular file waits for the next block); for a
  // command, a command that has ended with an error fails the block.
  bool Close(std::string* error) override;
  // Ends the job: a file is closed; a command is given the time to read what it was
  // sent, its input is closed and it is waited for, and its end judged (see the class
  // comment): it fails the job when it failed, ended with bytes unread or took nothing.
  // The next block starts a new job.
  bool Finish(std::string* error) override;
  std::string Name() const override { return target_; }

 private:
  bool IsPipe() const { return !target_.empty() && target_[0] == '|'; }
  bool StartCommand(std::string* error);
  // Whether the command has ended, waiting for it up to `waitMs`; reaps it.
  bool CommandEnded(int waitMs);
  // Waits until the command has read all that the pipe holds; false with *why when it
  // ended first, or took nothing for kCommandWaitMs (it is then ended).
  bool WaitUntilRead(std::string* why);
  // Hands the job over at its end: waits for the command to read it, closes its input
  // and waits for its end. False with *why when the job failed.
  bool HandOver(std::string* why);
  // Ends the command, unless it has ended, and reaps it (see the class comment).
  void EndCommand();
  // Reaps the commands left to finish by themselves that have ended since.
  void ReapLeftCommands();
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
  std::string jobError_;     // the reason every later block of a failed job fails with
  std::vector<pid_t> left_;  // commands that had read their job and were still at work
};

// The printer target: the --printer option when given, else the MICROPINCH_PRINTER
// environment variable when set and not empty, else the spool file "LPT1.PRN" in the
// current directory. Either argument may be null.
std::string ChoosePrinterTarget(const char* option, const char* environment);

}  // namespace micropinch
