#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace micropinch {

// Direct reads of the graphics adapter's video memory, the way the screen hard copy
// reads the screen. segment:offset is a real-mode address (linear address
// segment * 16 + offset). An address the adapter holds no screen byte for reads 0.
class VideoMemory {
 public:
  virtual ~VideoMemory() = default;
  virtual uint8_t ReadVideoByte(uint16_t segment, uint16_t offset) = 0;
  // Reads out.size() bytes from segment:offset upward, each what ReadVideoByte gives at
  // its address; the offset wraps from FFFFh to 0 within the segment, as a 16-bit offset
  // does. For callers that read whole rows: one call instead of a call per byte. This
  // default makes those calls; a device that can do better overrides it.
  virtual void ReadVideoBytes(uint16_t segment, uint16_t offset, std::span<uint8_t> out) {
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = ReadVideoByte(segment, static_cast<uint16_t>(offset + i));
    }
  }
};

}  // namespace micropinch
