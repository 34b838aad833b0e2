#include "plotlib/hard_copy.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "graphics/graphics_device.h"

namespace micropinch {

namespace {

using namespace graphics_driver;

constexpr char kEsc = 0x1B;
constexpr uint32_t kBankBytes = 0x2000;
constexpr int kCgaBankRows = 200;  // rows that the two CGA banks of 100 rows hold
// The MCGA's 640 x 480 mode lies at A000h, not at the B800h of its CGA modes.
constexpr uint16_t kMcgaLinearSegment = 0xA000;

// How a driver's screen rows lie in its video memory: row y in bank y mod banks, at
// (y div banks) * bytesPerRow within it; with one bank, row after row. segment 0: the
// screen's own video segment.
struct RowLayout {
  uint32_t banks;
  uint32_t bytesPerRow;
  uint16_t segment = 0;
  uint32_t Offset(int y) const {
    const auto row = static_cast<uint32_t>(y);
    return row / banks * bytesPerRow + row % banks * kBankBytes;
  }
};

std::optional<RowLayout> LayoutOf(const HardCopyScreen& screen) {
  switch (screen.driver) {
    case kMcga:
      if (screen.maxY >= kCgaBankRows) return RowLayout{1, 80, kMcgaLinearSegment};
      return RowLayout{2, 80};
    case kCga:
      return RowLayout{2, 80};
    case kEga:
    case kEga64:
    case kEgaMono:
    case kVga:
      return RowLayout{1, 80};
    case kHercMono:
      return RowLayout{4, 90};
    case kAtt400:
      return RowLayout{4, 80};
    case kPc3270:
      return RowLayout{1, 90};
    default:
      return std::nullopt;
  }
}

// The 8 x 8 bit matrix of byte k (from the most significant) = row k, bit 7 - i =
// column i, turned so that byte i = column i, bit 7 - k = row k: eight video bytes of
// the band's rows become the eight printer columns they hold, top row on the top pin.
uint64_t Transpose(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

// The bit-image mode byte; 1 stands for ESC "L".
uint8_t ModeOf(uint8_t density) {
  const auto m = static_cast<uint8_t>(density % 7);
  return m == 0 || m == 5 ? 4 : m;
}

// A printer's reason comes alone; the line that tells it names the printer:
// "LPT1.PRN: No space left on device". Returns false, for the failure.
bool NamePrinter(const ByteSink& printer, std::string* error) {
  *error = printer.Name() + ": " + *error;
  return false;
}

}  // namespace

bool HardCopy(const HardCopyScreen& screen, VideoMemory& memory, ByteSink& printer, uint8_t invert,
              uint8_t density, std::string* error) {
  const std::optional<RowLayout> layout = LayoutOf(screen);
  if (!layout) {
    *error = screen.driver == kIbm8514
                 ? "No hard copy: the IBM 8514 screen memory cannot be read"
                 : "No hard copy: graphics driver " + std::to_string(screen.driver) +
                       " has no known screen memory";
    return false;
  }
  const uint8_t m = ModeOf(density);
  const auto columns = static_cast<uint32_t>(screen.maxX) + 1;
  const size_t rowBytes = columns / 8 + (columns % 8 != 0);
  const int bands = screen.maxY / 8 + 1;
  const uint16_t segment = layout->segment != 0 ? layout->segment : screen.videoSegment;
  const auto flip = static_cast<uint8_t>(invert != 0 ? 0xFF : 0x00);

  // The whole copy, built before the printer is opened: the printer takes it in one
  // piece, so that copies sent to one printer at once by several programs never mix.
  const size_t bandBytes = 5 + columns + 1;
  std::vector<uint8_t> rows(8 * rowBytes);  // the band's 8 pixel rows, as memory holds them
  std::string out;
  out.reserve(3 + static_cast<size_t>(bands) * bandBytes + 2);
  out += {kEsc, '3', 24};
  for (int b = 0; b < bands; ++b) {
    for (int k = 0; k < 8; ++k) {
      const uint32_t offset = layout->Offset(8 * b + k);
      memory.ReadVideoBytes(segment, static_cast<uint16_t>(offset),
                            std::span<uint8_t>(rows).subspan(k * rowBytes, rowBytes));
    }
    if (m == 1) {
      out += {kEsc, 'L'};
    } else {
      out += {kEsc, '*', static_cast<char>(m)};
    }
    out += static_cast<char>(columns & 0xFF);
    out += static_cast<char>(columns >> 8 & 0xFF);
    const size_t first = out.size();
    out.resize(first + columns);
    char* column = out.data() + first;
    for (size_t j = 0; j < rowBytes; ++j) {
      uint64_t matrix = 0;
      for (size_t k = 0; k < 8; ++k) matrix = matrix << 8 | rows[k * rowBytes + j];
      matrix = Transpose(matrix);
      const size_t x = 8 * j, n = std::min<size_t>(8, columns - x);
      for (size_t i = 0; i < n; ++i) {
        column[x + i] = static_cast<char>(static_cast<uint8_t>(matrix >> (56 - 8 * i)) ^ flip);
      }
    }
    out += '\n';
  }
  out += {kEsc, '2'};

  std::string ignored;  // after a failure, the first failure is the one to report
  if (!printer.Open(error)) {
    printer.Finish(&ignored);  // the next copy is a job of its own
    return NamePrinter(printer, error);
  }
  if (!printer.WriteWhole(out, error)) {
    printer.Close(&ignored);
    printer.Finish(&ignored);
    return NamePrinter(printer, error);
  }
  if (!printer.Close(error)) {
    printer.Finish(&ignored);
    return NamePrinter(printer, error);
  }
  // Printed once the job is over: a command has then read the whole copy.
  return printer.Finish(error) || NamePrinter(printer, error);
}

}  // namespace micropinch
