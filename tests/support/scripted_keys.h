#pragma once

#include <deque>
#include <string_view>

#include "host/key_source.h"

namespace micropinch {

// Keys for tests, queued in advance. Each key can be held back from KeyReady for a
// number of polls, so a test decides when during a run a key counts as waiting;
// WaitKey always hands the next key out at once. An empty queue means the input has
// ended.
class ScriptedKeys : public KeySource {
 public:
  // Queues characters; '\n' is queued as Enter (13).
  ScriptedKeys& Type(std::string_view text);
  ScriptedKeys& Key(unsigned char character);
  ScriptedKeys& Extended(unsigned char scanCode);
  // The next queued key shows as waiting only after this many more KeyReady calls.
  ScriptedKeys& HoldPolls(long polls);

  bool KeyReady() override;
  std::optional<PcKey> WaitKey() override;

  size_t remaining() const { return keys_.size(); }
  long polls() const { return polls_; }

 private:
  struct Entry {
    PcKey key;
    long holdPolls = 0;
  };
  std::deque<Entry> keys_;
  long pendingHold_ = 0;
  long polls_ = 0;
};

}  // namespace micropinch
