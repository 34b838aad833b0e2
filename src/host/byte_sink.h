#pragma once

#include <string>
#include <string_view>

namespace micropinch {

// A device written in blocks: opened, written, closed. The printer and the results file
// are two; a test can put an in-memory one in their place. Each call says whether it
// worked and, if not, why: the reason alone ("No space left on device"), since the
// line that tells the user names the device.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Opens the device for a block, appending to what it holds.
  virtual bool Open(std::string* error) = 0;
  // Opens the device for a block with everything it held before discarded: the results
  // file's first block of a program run. A device that cannot be emptied (a printer)
  // opens as Open does, which is what this default does.
  virtual bool Create(std::string* error) { return Open(error); }
  virtual bool Write(std::string_view bytes, std::string* error) = 0;
  // Writes bytes that must stay together on the device (a printer's hard copy): what
  // other programs write to it at the same time lands before or after them, never
  // between. A device that nobody else writes to writes them as Write does, which is
  // what this default does.
  virtual bool WriteWhole(std::string_view bytes, std::string* error) {
    return Write(bytes, error);
  }
  virtual bool Close(std::string* error) = 0;
  // Ends the device's job, between blocks: at the end of a run and at the program's end.
  // False when the job turns out to have failed (a printer command that ended with an
  // error); a failure that an earlier call of the job returned is not returned again.
  // The next block starts a new job.
  virtual bool Finish(std::string* /*error*/) { return true; }
  // What the sink writes to, for messages ("LPT1.PRN", "|lp -o raw").
  virtual std::string Name() const = 0;
};

}  // namespace micropinch
