/*
 * Checks the mode table through a FramebufferDevice: sizes, detection, and the bytes a program
 * reads from video memory after drawing. The expected addresses come from row functions written
 * here and not from VideoRowOffset, so a mistake there cannot agree with itself. The memory tests
 * open an Adapter, draw a few pixels or lines and read back the bytes that should hold them. One
 * of them also compares the device's reading of long runs with the base class's reading.
 */
#include "graphics/adapter_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/framebuffer_device.h"

namespace micropinch {

namespace {

// Screen geometry and hard-copy addressing of each adapter, written out from the
// adapters' documented memory maps.
struct AdapterCase {
  int driver;
  int mode;
  int maxX, maxY, maxColour, maxMode;
  uint16_t segment;
  // Offset of row y within the segment.
  uint32_t (*rowOffset)(int y);
};

// Even rows lie in the first bank and odd ones in the second: row 3 is at 80 + 2000h.
uint32_t CgaRow(int y) {
  return static_cast<uint32_t>((y / 2) * 80 + (y % 2) * 0x2000);
}
uint32_t LinearRow80(int y) {
  return static_cast<uint32_t>(y * 80);
}
uint32_t HerculesRow(int y) {
  return static_cast<uint32_t>((y / 4) * 90 + (y % 4) * 0x2000);
}
uint32_t AttRow(int y) {
  return static_cast<uint32_t>((y / 4) * 80 + (y % 4) * 0x2000);
}
uint32_t Pc3270Row(int y) {
  return static_cast<uint32_t>(y * 90);
}

const AdapterCase kAdapters[] = {
    {1, 4, 639, 199, 1, 4, 0xB800, CgaRow},        // CGA, its best (2-colour) mode
    {2, 4, 639, 199, 1, 5, 0xB800, CgaRow},        // MCGA in its CGA-compatible mode
    {2, 5, 639, 479, 1, 5, 0xA000, LinearRow80},   // MCGA's 480-line mode is linear
    {3, 1, 639, 349, 15, 1, 0xA000, LinearRow80},  // EGA
    {4, 1, 639, 349, 3, 1, 0xA000, LinearRow80},   // EGA64
    {5, 3, 639, 349, 1, 3, 0xA000, LinearRow80},   // EGA mono
    {7, 0, 719, 347, 1, 0, 0xB000, HerculesRow},   // Hercules
    {8, 5, 639, 399, 1, 5, 0xB800, AttRow},        // AT&T 400
    {9, 2, 639, 479, 15, 2, 0xA000, LinearRow80},  // VGA
    {10, 0, 719, 349, 1, 0, 0xB800, Pc3270Row},    // 3270 PC
};

// Opens a device in one mode. InitGraph writes back to driver and mode, so a refused mode shows as
// a negative driver.
struct Adapter {
  FramebufferDevice device;
  int driver, mode;
  Adapter(int d, int m) : device(d), driver(d), mode(m) { device.InitGraph(driver, mode, ""); }
  // A line from a point to itself draws that one pixel.
  void Dot(int x, int y) { device.Line(x, y, x, y); }
};

TEST(AdapterModes, GeometryOfEachAdapter) {
  for (const AdapterCase& c : kAdapters) {
    Adapter a(c.driver, c.mode);
    SCOPED_TRACE(testing::Message() << "driver " << c.driver << " mode " << c.mode);
    // A refused mode would leave -4 or -10 here, and the calls below would then end in an error.
    ASSERT_EQ(a.driver, c.driver);
    EXPECT_EQ(a.device.GetMaxX(), c.maxX);
    EXPECT_EQ(a.device.GetMaxY(), c.maxY);
    EXPECT_EQ(a.device.GetMaxColor(), c.maxColour);
    EXPECT_EQ(a.device.GetMaxMode(), c.maxMode);
  }
}

TEST(AdapterModes, DetectionChoosesTheBestMode) {
  for (int driver : {1, 3, 5, 7, 8, 10}) {
    FramebufferDevice device(driver);
    // Driver 0 asks for detection, and the mode passed in does not matter.
    int d = 0, m = 0;
    device.InitGraph(d, m, "");
    EXPECT_EQ(d, driver);
    EXPECT_EQ(m, HighestAdapterMode(driver));
  }
}

TEST(AdapterModes, EachPixelLivesInTheByteTheHardCopyReads) {
  for (const AdapterCase& c : kAdapters) {
    SCOPED_TRACE(testing::Message() << "driver " << c.driver << " mode " << c.mode);
    // The points cover the corners, rows of all four banks and several places within a byte.
    const int points[][2] = {{0, 0},          {c.maxX, 0},      {9, 1}, {17, 2},
                             {c.maxX - 3, 3}, {100, 4},         {7, 5}, {c.maxX, c.maxY},
                             {0, c.maxY},     {321, c.maxY - 2}};
    for (const auto& p : points) {
      // A new device for each point, so that the neighbouring bytes are empty unless this dot
      // spills into them.
      Adapter a(c.driver, c.mode);
      // The highest colour has bit 0 set, the bit that one-bit layouts show.
      a.device.SetColor(c.maxColour);
      a.Dot(p[0], p[1]);
      const uint32_t offset = c.rowOffset(p[1]) + static_cast<uint32_t>(p[0] / 8);
      const auto at = [&](uint32_t o) {
        return a.device.ReadVideoByte(c.segment, static_cast<uint16_t>(o));
      };
      EXPECT_EQ(at(offset), 0x80 >> (p[0] % 8)) << p[0] << "," << p[1];
      EXPECT_EQ(at(offset + 1), 0);
      if (offset > 0) {
        EXPECT_EQ(at(offset - 1), 0);
      }
      // The same byte through another segment:offset spelling of its address.
      EXPECT_EQ(a.device.ReadVideoByte(static_cast<uint16_t>(c.segment + offset / 16),
                                       static_cast<uint16_t>(offset % 16)),
                0x80 >> (p[0] % 8));
    }
  }
}

TEST(AdapterModes, MemoryBelowTheScreenReadsEmpty) {
  Adapter ega(3, 1);
  ega.device.Line(0, 349, 639, 349);
  EXPECT_EQ(ega.device.ReadVideoByte(0xA000, 349 * 80), 0xFF);
  // Row 349 is the last of the screen, but the page of 8000h bytes goes on after it; what would be
  // rows 350 and 351 reads as zeros.
  EXPECT_EQ(ega.device.ReadVideoByte(0xA000, 350 * 80), 0);
  EXPECT_EQ(ega.device.ReadVideoByte(0xA000, 351 * 80 + 79), 0);
  EXPECT_EQ(ega.device.ReadVideoByte(0xB800, 0), 0);  // another adapter's segment
}

TEST(AdapterModes, PlanarAdaptersPresentBitPlaneZero) {
  Adapter vga(9, 2);
  vga.device.SetColor(5);
  vga.device.Line(0, 0, 3, 0);
  vga.device.SetColor(6);
  vga.device.Line(4, 0, 7, 0);
  // 5 is 101b and has bit 0, 6 is 110b and has not, so the left four pixels alone are lit.
  EXPECT_EQ(vga.device.ReadVideoByte(0xA000, 0), 0xF0);
}

TEST(AdapterModes, FourColourModesHoldTwoBitsPerPixel) {
  Adapter cga(1, 0);
  cga.device.SetColor(2);
  cga.device.Line(1, 1, 1, 1);
  cga.device.SetColor(3);
  cga.device.Line(4, 1, 4, 1);
  EXPECT_EQ(cga.device.ReadVideoByte(0xB800, 0x2000), 0x20);  // pixel 1 = 10b in bits 5-4
  // Four pixels fill a byte, so pixel 4 opens the second one: 3 = 11b in bits 7-6.
  EXPECT_EQ(cga.device.ReadVideoByte(0xB800, 0x2001), 0xC0);
}

TEST(AdapterModes, HerculesSecondPageFollowsAtB800) {
  Adapter herc(7, 0);
  herc.device.SetActivePage(1);
  // Page 1 begins 8000h bytes after B000:0, which is B800:0. Row 1 is in bank 1 at 2000h, and
  // pixels 8 to 15 fill its second byte.
  herc.device.Line(8, 1, 15, 1);
  EXPECT_EQ(herc.device.ReadVideoByte(0xB800, 0x2001), 0xFF);
  EXPECT_EQ(herc.device.ReadVideoByte(0xB000, 0x2001), 0);
}

TEST(AdapterModes, RunsReadAsByteByByte) {
  // Every mode with pages, banks, two bits per pixel or no memory; the runs start below
  // the adapter's memory, inside it at odd spellings, and wrap at the end of a segment.
  const int modes[][2] = {{1, 0}, {1, 4}, {2, 5}, {3, 0}, {3, 1},
                          {6, 0}, {7, 0}, {8, 5}, {9, 2}, {10, 0}};
  for (const auto& m : modes) {
    SCOPED_TRACE(testing::Message() << "driver " << m[0] << " mode " << m[1]);
    Adapter a(m[0], m[1]);
    const int maxX = a.device.GetMaxX(), maxY = a.device.GetMaxY();
    for (int page = 0; page < a.device.Mode().pages; ++page) {
      a.device.SetActivePage(page);
      for (int i = 0; i < 40; ++i) {
        a.device.SetColor(1 + (i + page) % a.device.GetMaxColor());
        a.device.Line(i * 7 % maxX, 0, maxX - i * 13 % maxX, maxY);
      }
    }
    const uint16_t base = a.device.Mode().memory.segment;
    // In order: a whole segment; a start 100h bytes below the adapter's memory; an odd address far
    // inside it; a run that wraps after 10h bytes; and a fixed segment, whichever the adapter.
    const struct {
      uint16_t segment, offset;
      size_t count;
    } runs[] = {{base, 0, 0x10000},
                {static_cast<uint16_t>(base - 0x100), 0x0F00, 0x3000},
                {static_cast<uint16_t>(base + 0x7FF), 3, 0x9000},
                {static_cast<uint16_t>(base + 0x200), 0xFFF0, 0x40},
                {0xB000, 0, 0x10000}};
    for (const auto& run : runs) {
      std::vector<uint8_t> fast(run.count), single(run.count);
      a.device.ReadVideoBytes(run.segment, run.offset, fast);
      // The qualified call bypasses the device's override and runs the base class's version for
      // comparison.
      a.device.VideoMemory::ReadVideoBytes(run.segment, run.offset, single);
      EXPECT_EQ(fast, single) << std::hex << run.segment << ":" << run.offset;
    }
    std::vector<uint8_t> whole(0x10000);
    a.device.ReadVideoBytes(base, 0, whole);
    // Equal but blank runs would prove nothing, so the drawing must show; the one mode without
    // memory (segment 0) must read as zeros throughout.
    EXPECT_EQ(std::count(whole.begin(), whole.end(), 0) == 0x10000, base == 0);
  }
}

TEST(AdapterModes, DriverFileNames) {
  EXPECT_EQ(AdapterDriverFile(1), "CGA");
  EXPECT_EQ(AdapterDriverFile(2), "CGA");
  EXPECT_EQ(AdapterDriverFile(9), "EGAVGA");
  EXPECT_EQ(AdapterDriverFile(6), "IBM8514");
  EXPECT_EQ(AdapterDriverFile(7), "HERC");
  EXPECT_EQ(AdapterDriverFile(8), "ATT");
  EXPECT_EQ(AdapterDriverFile(10), "PC3270");
  EXPECT_EQ(AdapterDriverFile(11), "");
}

}  // namespace

}  // namespace micropinch
