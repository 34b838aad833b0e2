#pragma once

#include <string>
#include <string_view>

namespace micropinch {

// A device written in blocks: opened, written, closed. The printer is one; a test
// can put an in-memory one in its place. Each call says whether it worked and, if not,
// why, in words for the console.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Open(std::string* error) = 0;
  virtual bool Write(std::string_view bytes, std::string* error) = 0;
  virtual bool Close(std::string* error) = 0;
  // What the sink writes to, for messages ("LPT1.PRN", "|lp -o raw").
  virtual std::string Name() const = 0;
};

}  // namespace micropinch
