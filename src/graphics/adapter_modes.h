#pragma once

#include <cstdint>
#include <string_view>

namespace micropinch {

// How an adapter mode lays its pixels out in video memory. A page holds the pixel rows
// in `interleave` banks of 2000h bytes each (row y in bank y mod interleave, at
// (y div interleave) * bytesPerRow within it), or, with interleave 1, row after row at
// y * bytesPerRow. Each byte holds 8 / bitsPerPixel pixels, the leftmost in its most
// significant bits. Planar 16-colour modes present bit plane 0 (colour bit 0) for
// reading, as after a mode set. Page p starts at segment * 16 + p * pageBytes.
struct VideoMemoryLayout {
  uint16_t segment = 0;  // 0: no memory the program can read (IBM 8514)
  int interleave = 1;    // 1, 2 or 4 banks
  int bytesPerRow = 80;
  int bitsPerPixel = 1;  // 1 or 2
  uint32_t pageBytes = 0x10000;
};

inline constexpr uint32_t kVideoBankBytes = 0x2000;

// One graphics mode of one adapter driver.
struct AdapterMode {
  int driver = 0;
  int mode = 0;
  int width = 0;  // pixels; GetMaxX is width - 1
  int height = 0;
  int maxColour = 0;
  int pages = 1;
  VideoMemoryLayout memory;
};

// The mode of driver, or null when the driver has no such mode.
const AdapterMode* FindAdapterMode(int driver, int mode);
// Highest mode number of driver (its best mode), -1 for an unknown driver.
int HighestAdapterMode(int driver);
// Base name of the driver's file ("EGAVGA" for drivers 3, 4, 5, 9), empty when unknown.
std::string_view AdapterDriverFile(int driver);
// Byte offset of pixel row y within its page.
uint32_t VideoRowOffset(const VideoMemoryLayout& layout, int y);

}  // namespace micropinch
