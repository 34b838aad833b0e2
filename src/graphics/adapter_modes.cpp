/*
 * Holds the table of the graphics modes that the adapter drivers offer, and answers lookups in it.
 * A mode is found by its driver and mode numbers and carries its size, colours, pages and memory
 * layout; VideoRowOffset turns such a layout into byte offsets. The table is constant and the
 * searches read it from front to back, so the functions keep no state.
 */
#include "graphics/adapter_modes.h"

#include <array>

#include "graphics/graphics_device.h"

namespace micropinch {

namespace {

using namespace graphics_driver;

// CGA-style memory: two banks of 100 rows at B800h.
constexpr VideoMemoryLayout kCgaMono{0xB800, 2, 80, 1, 0x4000};
// Two bits a pixel at half the width: 320 / 4 is again 80 bytes a row.
constexpr VideoMemoryLayout kCgaColour{0xB800, 2, 80, 2, 0x4000};
// A page has to hold its rows: 200 * 80 = 16000 bytes fit in 4000h (16384), 350 * 80 = 28000 fit
// in 8000h, and 480 * 80 = 38400 need 10000h.
constexpr VideoMemoryLayout kPlanar640x200{0xA000, 1, 80, 1, 0x4000};
constexpr VideoMemoryLayout kPlanar640x350{0xA000, 1, 80, 1, 0x8000};
constexpr VideoMemoryLayout kPlanar640x480{0xA000, 1, 80, 1, 0x10000};

// Modes as the drivers of this device family offer them; the last mode of each driver
// is its best one, the one detection chooses.
constexpr std::array kModes{
    AdapterMode{kCga, 0, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kCga, 1, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kCga, 2, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kCga, 3, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kCga, 4, 640, 200, 1, 1, kCgaMono},
    AdapterMode{kMcga, 0, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kMcga, 1, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kMcga, 2, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kMcga, 3, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kMcga, 4, 640, 200, 1, 1, kCgaMono},
    // The 480-line mode does not fit the CGA banks; the adapter keeps it linear at A000h.
    AdapterMode{kMcga, 5, 640, 480, 1, 1, kPlanar640x480},
    AdapterMode{kEga, 0, 640, 200, 15, 4, kPlanar640x200},
    AdapterMode{kEga, 1, 640, 350, 15, 2, kPlanar640x350},
    AdapterMode{kEga64, 0, 640, 200, 15, 1, kPlanar640x200},
    AdapterMode{kEga64, 1, 640, 350, 3, 1, kPlanar640x350},
    AdapterMode{kEgaMono, 3, 640, 350, 1, 1, kPlanar640x350},
    AdapterMode{kIbm8514, 0, 640, 480, 255, 1, VideoMemoryLayout{}},
    AdapterMode{kIbm8514, 1, 1024, 768, 255, 1, VideoMemoryLayout{}},
    AdapterMode{kHercMono, 0, 720, 348, 1, 2, VideoMemoryLayout{0xB000, 4, 90, 1, 0x8000}},
    AdapterMode{kAtt400, 0, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kAtt400, 1, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kAtt400, 2, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kAtt400, 3, 320, 200, 3, 1, kCgaColour},
    AdapterMode{kAtt400, 4, 640, 200, 1, 1, kCgaMono},
    AdapterMode{kAtt400, 5, 640, 400, 1, 1, VideoMemoryLayout{0xB800, 4, 80, 1, 0x8000}},
    AdapterMode{kVga, 0, 640, 200, 15, 4, kPlanar640x200},
    AdapterMode{kVga, 1, 640, 350, 15, 2, kPlanar640x350},
    AdapterMode{kVga, 2, 640, 480, 15, 1, kPlanar640x480},
    AdapterMode{kPc3270, 0, 720, 350, 1, 1, VideoMemoryLayout{0xB800, 1, 90, 1, 0x8000}},
};

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and callers may
// keep it.
const AdapterMode* FindAdapterMode(int driver, int mode) {
  for (const AdapterMode& m : kModes) {
    if (m.driver == driver && m.mode == mode) return &m;
  }
  return nullptr;
}

// Compares the numbers rather than counting entries, since mode numbers may have holes: kEgaMono
// has mode 3 alone.
int HighestAdapterMode(int driver) {
  int highest = -1;
  for (const AdapterMode& m : kModes) {
    if (m.driver == driver && m.mode > highest) highest = m.mode;
  }
  return highest;
}

std::string_view AdapterDriverFile(int driver) {
  switch (driver) {
    case kCga:
    case kMcga:
      return "CGA";
    case kEga:
    case kEga64:
    case kEgaMono:
    case kVga:
      return "EGAVGA";
    case kIbm8514:
      return "IBM8514";
    case kHercMono:
      return "HERC";
    case kAtt400:
      return "ATT";
    case kPc3270:
      return "PC3270";
    default:
      return {};
  }
}

// y must not be negative, as it is cast to unsigned. With 4 banks of 90-byte rows, row 5 is the
// second row of bank 1: 1 * 90 + 1 * 2000h = 205Ah.
uint32_t VideoRowOffset(const VideoMemoryLayout& layout, int y) {
  const auto row = static_cast<uint32_t>(y);
  const auto interleave = static_cast<uint32_t>(layout.interleave);
  const auto bytesPerRow = static_cast<uint32_t>(layout.bytesPerRow);
  if (interleave <= 1) return row * bytesPerRow;
  return (row / interleave) * bytesPerRow + (row % interleave) * kVideoBankBytes;
}

}  // namespace micropinch
