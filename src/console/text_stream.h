#pragma once

#include <string_view>

namespace micropinch {

// A place text can go: the console, the printer, the results file.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view text) = 0;
  virtual void EndLine() = 0;
};

// The program's one standard text output stream. Every writer of the program writes
// to the stream it is given; the output channels re-target it, for one block at a
// time, from the console to the printer or the results file. Without a target the
// text is dropped.
class TextStream {
 public:
  TextStream() = default;
  explicit TextStream(TextSink* target) : target_(target) {}

  void Attach(TextSink* target) { target_ = target; }
  TextSink* target() const { return target_; }

  void Write(std::string_view text) {
    if (target_) target_->Write(text);
  }
  void Write(char c) { Write(std::string_view(&c, 1)); }
  void EndLine() {
    if (target_) target_->EndLine();
  }

 private:
  TextSink* target_ = nullptr;
};

}  // namespace micropinch
