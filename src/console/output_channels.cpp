#include "console/output_channels.h"

namespace micropinch {

OutputChannels::OutputChannels(const PinchParameters& parameters, TextStream& stream,
                               TextSink* console, ByteSink& printer, ByteSink& resultsFile)
    : parameters_(parameters),
      stream_(stream),
      console_(console),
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

ByteSink& OutputChannels::Device(OutputTarget target) {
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

void OutputChannels::TellFailure(OutputTarget channel) {
  if (failingChannel_ == channel) return;  // this episode is told already
  failingChannel_ = channel;
  if (!console_) return;
  if (channel == OutputTarget::kPrinter) {
    console_->Write("cannot print on ");
  } else {
    console_->Write("cannot write the results file ");
  }
  console_->Write(Device(channel).Name());
  if (!error_.empty()) {
    console_->Write(": ");
    console_->Write(error_);
  }
  console_->EndLine();
}

}  // namespace micropinch
