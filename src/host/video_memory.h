#pragma once

#include <cstdint>

namespace micropinch {

// Direct reads of the graphics adapter's video memory, one byte at a time, the way the
// screen hard copy reads the screen. segment:offset is a real-mode address (linear
// address segment * 16 + offset). An address the adapter holds no screen byte for
// reads 0.
class VideoMemory {
 public:
  virtual ~VideoMemory() = default;
  virtual uint8_t ReadVideoByte(uint16_t segment, uint16_t offset) = 0;
};

}  // namespace micropinch
