#pragma once

#include <optional>

namespace micropinch {

// One key as a PC keyboard delivers it: a character code, or for a key without one
// (cursor and function keys) character 0 and the key's scan code.
struct PcKey {
  unsigned char character = 0;  // 0 for a key without a character code
  unsigned char scan = 0;       // scan code when character is 0
};

// PC scan codes of the keys without a character code.
namespace scan {
inline constexpr unsigned char kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr unsigned char kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81;
inline constexpr unsigned char kInsert = 82, kDelete = 83;
inline constexpr unsigned char kF1 = 59;  // F1..F10 are 59..68
inline constexpr unsigned char kF10 = 68;
}  // namespace scan

// Where keys come from: the terminal, a picture window, or a script in tests.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // True when a key can be taken without waiting. May ask the operating system, so
  // callers in tight loops limit how often they ask.
  virtual bool KeyReady() = 0;
  // Waits for the next key and takes it; nothing when input has ended for good
  // (a script run dry, a closed terminal).
  virtual std::optional<PcKey> WaitKey() = 0;
};

}  // namespace micropinch
