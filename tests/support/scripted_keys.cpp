/*
 * Type, Key and Extended append to one queue; KeyReady looks at its front and WaitKey removes it.
 */
#include "support/scripted_keys.h"

namespace micropinch {

ScriptedKeys& ScriptedKeys::Type(std::string_view text) {
  for (char c : text) Key(c == '\n' ? 13 : static_cast<unsigned char>(c));
  return *this;
}

ScriptedKeys& ScriptedKeys::Key(unsigned char character) {
  keys_.push_back(Entry{PcKey{character, 0}, pendingHold_});
  // A hold belongs to one key, so before Type it delays just the first character.
  pendingHold_ = 0;
  return *this;
}

ScriptedKeys& ScriptedKeys::Extended(unsigned char scanCode) {
  keys_.push_back(Entry{PcKey{0, scanCode}, pendingHold_});
  pendingHold_ = 0;
  return *this;
}

ScriptedKeys& ScriptedKeys::HoldPolls(long polls) {
  pendingHold_ = polls;
  return *this;
}

bool ScriptedKeys::KeyReady() {
  ++polls_;
  if (keys_.empty()) return false;
  // Only the front key's hold counts down: a hold of 2 answers false twice, then true.
  if (keys_.front().holdPolls > 0) {
    --keys_.front().holdPolls;
    return false;
  }
  return true;
}

std::optional<PcKey> ScriptedKeys::WaitKey() {
  if (keys_.empty()) return std::nullopt;
  PcKey key = keys_.front().key;
  keys_.pop_front();
  return key;
}

}  // namespace micropinch
