#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/text_stream.h"
#include "host/byte_sink.h"

namespace micropinch {

// The text of one block on its way to a byte device (the printer, the results file):
// lines end in CR LF, and the text is gathered in a fixed buffer and handed to the
// device in few large writes, so a block costs no allocation and as few device calls as
// its size allows. After the first failing write the rest of the block is dropped; the
// device itself is opened and closed by the caller.
class DeviceTextSink : public TextSink {
 public:
  static constexpr size_t kBufferSize = 4096;

  // Starts a block for `device`, already open; nullptr drops the whole block (a device
  // that could not be opened).
  void Begin(ByteSink* device);
  void Write(std::string_view text) override;
  void EndLine() override;
  // Hands the rest of the block to the device. False when some of the block did not
  // reach it; *error then says why (the first failure's words).
  bool Finish(std::string* error);

 private:
  void Flush();

  std::array<char, kBufferSize> buffer_;
  size_t used_ = 0;
  ByteSink* device_ = nullptr;
  bool failed_ = false;
  std::string error_;
};

}  // namespace micropinch
