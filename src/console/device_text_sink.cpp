/*
 * Gathers a block's text between Begin and Finish; a null device_ means no device, a failed one or
 * a finished block, and makes writes do nothing.
 */
#include "console/device_text_sink.h"

#include <algorithm>
#include <cstring>

namespace micropinch {

void DeviceTextSink::Begin(ByteSink* device) {
  device_ = device;
  used_ = 0;
  failed_ = false;
  error_.clear();
}

void DeviceTextSink::Write(std::string_view text) {
  if (!device_) return;
  while (!text.empty()) {
    // Flushes only when more text waits, so a block of exactly 4096 bytes leaves in Finish's
    // single write.
    if (used_ == buffer_.size()) {
      Flush();
      if (!device_) return;
    }
    const size_t chunk = std::min(text.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, text.data(), chunk);
    used_ += chunk;
    text.remove_prefix(chunk);
  }
}

void DeviceTextSink::EndLine() {
  Write("\r\n");
}

void DeviceTextSink::Flush() {
  if (device_ && used_ > 0 && !device_->Write(std::string_view(buffer_.data(), used_), &error_)) {
    failed_ = true;
    device_ = nullptr;
  }
  used_ = 0;
}

bool DeviceTextSink::Finish(std::string* error) {
  Flush();
  // Keeps no pointer to a device the caller may close next.
  device_ = nullptr;
  if (failed_ && error) *error = error_;
  return !failed_;
}

}  // namespace micropinch
