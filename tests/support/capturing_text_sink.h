#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "console/text_stream.h"

namespace micropinch {

// A text sink that keeps what a writer puts on it, with "\n" for each line end: the
// console or a device as a test reads it.
class CapturingTextSink : public TextSink {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void EndLine() override { text_ += '\n'; }
  const std::string& text() const { return text_; }
  // Hands out what was kept so far and starts again empty.
  std::string Take() { return std::exchange(text_, {}); }

 private:
  std::string text_;
};

}  // namespace micropinch
