#include "console/output_channels.h"

namespace micropinch {

OutputChannels::OutputChannels(const PinchParameters& parameters, TextStream& stream,
                               TextSink* console, ByteSink& printer, ByteSink& resultsFile)
    : parameters_(parameters),
      stream_(stream),
      console_(console),
      failureSink_(console),
      printer_(printer),
      resultsFile_(resultsFile) {}

OutputChannels::~OutputChannels() {
  if (target_ == OutputTarget::kPrinter || target_ == OutputTarget::kResultsFile) {
    DetachOutput();
  }
}

OutputTarget OutputChannels::SelectedChannel() const {
  switch (parameters_.Out) {
    case 2:
      return OutputTarget::kPrinter;
    case 3:
      return OutputTarget::kResultsFile;
    default:
      return OutputTarget::kConsole;
  }
}

void OutputChannels::AttachScreen() {
  if (target_ != OutputTarget::kConsole) DetachOutput();
  stream_.Attach(console_);
  target_ = OutputTarget::kConsole;
}

void OutputChannels::AttachPrinter() {
  DetachOutput();
  error_.clear();
  BeginDeviceBlock(OutputTarget::kPrinter, printer_.Open(&error_));
}

void OutputChannels::AttachResultsFile() {
  DetachOutput();
  error_.clear();
  bool opened;
  if (resultsFileOpened_) {
    opened = resultsFile_.Open(&error_);
  } else {
    // Until a creation has worked, every attach tries again to create: a later success
    // still empties what an earlier run left in the file.
    opened = resultsFile_.Create(&error_);
    resultsFileOpened_ = opened;
  }
  BeginDeviceBlock(OutputTarget::kResultsFile, opened);
}

ByteSink& OutputChannels::Device(OutputTarget target) const {
  if (target == OutputTarget::kPrinter) return printer_;
  return resultsFile_;
}

void OutputChannels::BeginDeviceBlock(OutputTarget target, bool opened) {
  deviceOpen_ = opened;
  blockFailed_ = !opened;
  deviceSink_.Begin(opened ? &Device(target) : nullptr);
  stream_.Attach(&deviceSink_);
  target_ = target;
}

void OutputChannels::DetachOutput() {
  const OutputTarget detached = target_;
  stream_.Attach(nullptr);
  target_ = OutputTarget::kNone;
  if (detached != OutputTarget::kPrinter && detached != OutputTarget::kResultsFile) return;
  toldAtLastBlock_.clear();

  if (!deviceSink_.Finish(&error_)) blockFailed_ = true;
  if (deviceOpen_) {
    // Closed in any case; a failing close is the block's first failure only if there
    // was none before it.
    closeError_.clear();
    if (!Device(detached).Close(&closeError_) && !blockFailed_) {
      blockFailed_ = true;
      error_ = closeError_;
    }
    deviceOpen_ = false;
  }
  if (blockFailed_) {
    TellFailure(detached);
  } else if (failingChannel_ == detached) {
    failingChannel_ = OutputTarget::kNone;
  }
  blockFailed_ = false;
}

std::string OutputChannels::FailureLine(OutputTarget channel) const {
  std::string line = channel == OutputTarget::kPrinter
                         ? "micropinch: cannot print on "
                         : "micropinch: cannot write the results file ";
  line += Device(channel).Name();
  if (!error_.empty()) line += ": " + error_;
  return line;
}

void OutputChannels::KeepFailure(std::string line) {
  for (const std::string& kept : failures_) {
    if (kept == line) return;
  }
  failures_.push_back(std::move(line));
}

void OutputChannels::TellLine(const std::string& line) {
  if (!failureSink_) return;
  failureSink_->Write(line);
  failureSink_->EndLine();
}

void OutputChannels::TellFailure(OutputTarget channel) {
  if (failingChannel_ == channel) return;  // this episode is told already
  failingChannel_ = channel;
  std::string line = FailureLine(channel);
  TellLine(line);
  toldAtLastBlock_ = line;
  KeepFailure(std::move(line));
}

void OutputChannels::FinishRun() {
  if (target_ != OutputTarget::kConsole) AttachScreen();
  const size_t toldBefore = failures_.size();
  for (OutputTarget channel : {OutputTarget::kPrinter, OutputTarget::kResultsFile}) {
    error_.clear();
    if (!Device(channel).Finish(&error_)) KeepFailure(FailureLine(channel));
  }
  failingChannel_ = OutputTarget::kNone;
  // On the console every failure is told again below the summary, where it stays in
  // view; but for one told at the last block (the summary's copy), which stands there
  // already.
  const bool repeatAll = failureSink_ == console_;
  for (size_t i = repeatAll ? 0 : toldBefore; i < failures_.size(); ++i) {
    if (i < toldBefore && failures_[i] == toldAtLastBlock_) continue;
    TellLine(failures_[i]);
  }
  toldAtLastBlock_.clear();
}

}  // namespace micropinch
