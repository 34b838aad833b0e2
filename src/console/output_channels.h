#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/device_text_sink.h"
#include "console/text_stream.h"
#include "host/byte_sink.h"
#include "model/pinch_parameters.h"

namespace micropinch {

// Where the standard text output goes at the moment. kNone between a DetachOutput and
// the next attach: text written then is dropped.
enum class OutputTarget { kNone, kConsole, kPrinter, kResultsFile };

// The three text output channels: the standard text output stream is attached to the
// console and, for one block of text at a time, to the printer or to the results file
// "PZ41.OUT", as the output mode Out of the parameters selects (2 printer, 3 results
// file, anything else the console only). Both devices are byte sinks: the program's
// are the printer device and the results file, a test's are in memory.
//
// Both devices get CR LF line ends. The results file is emptied (ByteSink::Create) by
// the first attach of the program run that manages to create it and is appended to
// (Open) by every later one; each block is written out and the device's block ended
// (ByteSink::Close) at its detach, so every block is complete in the file once detached.
//
// A device that fails (cannot be opened, written or closed) costs the block that met the
// failure, nothing else: what reached the device before stays there, the text of the
// block is dropped, and the console and the program go on. The failure is told in one
// line, "micropinch: cannot print on LPT1.PRN: No such device" or "micropinch: cannot
// write the results file PZ41.OUT: Is a directory", once per failure episode: an episode
// of a channel lasts while its blocks keep failing and ends with its first block that
// reaches the device whole, or with a block copied while Out selects another channel
// (the user switched). So a file that stays unwritable costs one line, not one per row,
// and the user who switches the file off and on again hears about it again. The end of
// the run (FinishRun) keeps the failures in view, since the table scrolls them away.
class OutputChannels {
 public:
  // REQUIRES: all arguments outlive the channels. `parameters.Out` is read anew for every
  // block, so a change of it takes effect with the next block. `console` may be null
  // (nothing is shown); `printer` is opened and closed (ByteSink::Open, Close) for every
  // printer block, and `resultsFile` for every results-file block.
  OutputChannels(const PinchParameters& parameters, TextStream& stream, TextSink* console,
                 ByteSink& printer, ByteSink& resultsFile);
  // Finishes a block still attached, so its text reaches its device.
  ~OutputChannels();
  OutputChannels(const OutputChannels&) = delete;
  OutputChannels& operator=(const OutputChannels&) = delete;

  int16_t Out() const { return parameters_.Out; }
  bool resultsFileOpened() const { return resultsFileOpened_; }
  OutputTarget target() const { return target_; }
  // The channel that Out selects: kPrinter for 2, kResultsFile for 3, else kConsole.
  OutputTarget SelectedChannel() const;

  void AttachScreen();
  void AttachPrinter();
  // Creates the file empty the first time (sets resultsFileOpened once that worked);
  // opens it for appending every later time.
  void AttachResultsFile();
  // Writes out what the current target still holds and closes it; a device failure met
  // on the way is told on the console (see the class comment). The stream then has no
  // target. A caller always detaches before it attaches another target; an attach made
  // while a device block is still open finishes that block first.
  void DetachOutput();

  // Where failures are told as they happen: the console unless set here. Another sink
  // (standard error in batch mode) keeps them out of the text of the table. May be null.
  void TellFailuresOn(TextSink* sink) { failureSink_ = sink; }
  // Ends the run's jobs on both devices (ByteSink::Finish: a printer command is waited
  // for and judged) and keeps the failures in view. On the console, which has scrolled
  // the first telling away with the table, each distinct failure line of the run is
  // written again, once, below what the run wrote last; on another failure sink, only
  // the failures that ending the jobs met, the others having been told there already.
  void FinishRun();
  // A block or job of the run did not reach its device whole.
  bool outputLost() const { return !failures_.empty(); }
  // Each distinct failure line of the run, in the order met.
  const std::vector<std::string>& failures() const { return failures_; }

  // Copies one block to the channel Out selects: detach, attach the printer or the results
  // file, writer(stream), detach, attach the console. Does nothing (beyond ending a failure
  // episode) when Out selects the console only. `writer` is any callable taking the
  // TextStream&; it is called in place, so a lambda costs no allocation.
  template <typename Writer>
  void CopyToOutChannel(Writer&& writer) {
    const OutputTarget channel = SelectedChannel();
    if (channel != failingChannel_) failingChannel_ = OutputTarget::kNone;
    toldAtLastBlock_.clear();  // the console's copy of this block comes after that line
    if (channel == OutputTarget::kConsole) return;
    DetachOutput();
    if (channel == OutputTarget::kPrinter) {
      AttachPrinter();
    } else {
      AttachResultsFile();
    }
    BackToConsole back{*this};  // also when the writer throws
    writer(stream_);
  }

 private:
  struct BackToConsole {
    OutputChannels& channels;
    ~BackToConsole() {
      channels.DetachOutput();
      channels.AttachScreen();
    }
  };

  ByteSink& Device(OutputTarget target) const;
  void BeginDeviceBlock(OutputTarget target, bool opened);
  void TellFailure(OutputTarget channel);
  // The line that tells a failure of `channel` with the reason in error_.
  std::string FailureLine(OutputTarget channel) const;
  // Keeps a failure line for the end of the run, unless the run has met it before.
  void KeepFailure(std::string line);
  void TellLine(const std::string& line);

  const PinchParameters& parameters_;
  TextStream& stream_;
  TextSink* console_;
  TextSink* failureSink_;
  ByteSink& printer_;
  ByteSink& resultsFile_;
  DeviceTextSink deviceSink_;

  bool resultsFileOpened_ = false;
  OutputTarget target_ = OutputTarget::kNone;
  bool deviceOpen_ = false;   // the current device block's device was opened
  bool blockFailed_ = false;  // the current device block met a failure
  std::string error_;         // its words, for the console
  std::string closeError_;
  OutputTarget failingChannel_ = OutputTarget::kNone;  // failure told, episode going on
  std::vector<std::string> failures_;
  // The failure told at the end of the last block copied (empty when none was, or the
  // console has had a block since): it stands right below that block's console text.
  std::string toldAtLastBlock_;
};

}  // namespace micropinch
