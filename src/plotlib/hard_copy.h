#pragma once

#include <cstdint>
#include <string>

#include "graphics/video_memory.h"
#include "host/byte_sink.h"

namespace micropinch {

// The graphics screen as the hard copy needs to know it: the plotting library's device
// facts, taken as they are.
// REQUIRES: 0 <= maxX < 65535, maxY >= 0.
struct HardCopyScreen {
  int driver = 0;             // graphics driver number (graphics_driver::k...)
  int maxX = 0;               // largest x of the screen, pixels
  int maxY = 0;               // largest y
  uint16_t videoSegment = 0;  // where the screen's video memory starts
};

// Prints the whole graphics screen, one printer dot per pixel, on an 8-pin dot-matrix
// printer that understands the Epson ESC/P bit-image commands. invert = 0 prints a dot
// for every set pixel bit, any other value one for every clear bit. density picks the
// bit-image mode (below); the result plots use 6.
//
// The stream, in this order (bytes in hex, "x" the character's code):
//
//   1B "3" 18               ESC "3" 24: line spacing 24/216 inch, so that bands abut
//   then maxY div 8 + 1 bands, band b = 0, 1, ... covering pixel rows 8b to 8b + 7:
//     1B "L"                ESC "L" (double density) when m = 1, else
//     1B "*" m              ESC "*" m, bit-image mode m
//     n1 n2                 the column count maxX + 1, low byte first
//     c(0) ... c(maxX)      one byte per pixel column x: bit 7 (80h, the top pin) is pixel
//                           (x, 8b), bit 6 pixel (x, 8b + 1), ... bit 0 pixel (x, 8b + 7);
//                           complemented when invert != 0
//     0A                    LF
//   1B "2"                  ESC "2": line spacing back to 1/6 inch
//
// m = density mod 7, with 0 and 5 replaced by 4 (so 1 selects ESC "L", 2, 3, 4 and 6
// select that ESC "*" mode). A 640 x 480 screen at density 6 is 3 + 60 * 646 + 2 =
// 38765 bytes; with ESC "L" each band is one byte shorter.
//
// Pixel (x, y) is bit 80h >> (x mod 8) of the video byte at videoSegment:(row offset of
// y + x div 8), the row offset by driver:
//   CGA (1), MCGA (2) with 200 rows           (y div 2) * 80 + (y mod 2) * 2000h
//   MCGA (2) with more rows (640 x 480)       y * 80 at segment A000h, whatever
//                                             videoSegment says: the adapter keeps that
//                                             mode linear there, where the two banks
//                                             at B800h would overlap rows
//   EGA, EGA64, EGA mono, VGA (3, 4, 5, 9)    y * 80
//   Hercules (7)                              (y div 4) * 90 + (y mod 4) * 2000h
//   AT&T 400 (8)                              (y div 4) * 80 + (y mod 4) * 2000h
//   3270 PC (10)                              y * 90
// Bytes are what the memory gives for reading there (bit plane 0 on the planar
// adapters); the rows of the last band below the screen are whatever the memory holds
// there. Each pixel row of a band is read in one call.
//
// The copy is one printer job of its own: the whole copy is made first, then the
// printer is opened, takes it in one piece (ByteSink::WriteWhole, so that copies that
// several programs send to one spool file at once never mix), is closed and its job
// finished (ByteSink::Finish: a printer command has then read the whole copy without
// failing, or the job has failed). Returns true once the printer has taken the whole
// copy. Returns false with *error set, one line in words for the screen, when the
// driver has no memory layout to read (the IBM 8514, driver 6, and unknown drivers:
// then nothing is printed), or when the printer fails to open, to take the copy, to
// close or to finish the job (then the printer's name and its own words, "LPT1.PRN: No
// space left on device", the first failure met; what it took before stays printed, and
// it is closed and its job ended).
//
// REQUIRES: error != nullptr.
bool HardCopy(const HardCopyScreen& screen, VideoMemory& memory, ByteSink& printer, uint8_t invert,
              uint8_t density, std::string* error);

}  // namespace micropinch
