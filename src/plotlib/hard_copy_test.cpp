#include "plotlib/hard_copy.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/framebuffer_device.h"
#include "host/printer_device.h"
#include "support/memory_byte_sink.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

using namespace graphics_driver;

// What an 8-pin ESC/P printer makes of the stream: the bands of dots, read back from the
// bytes by the printer's rules alone. `problem` names the first thing a printer would not
// understand; empty for a well-formed hard copy.
struct Printout {
  std::vector<std::string> bandHeaders;  // the bit-image command of each band, "\x1b*\x06"
  std::vector<std::string> bandColumns;  // the column bytes of each band
  int columns = -1;                      // from n1 n2, the same in every band
  std::string problem;

  int Rows() const { return 8 * static_cast<int>(bandColumns.size()); }
  // The dot at column x of pixel row y: the top pin (80h) prints the band's first row.
  bool Dot(int x, int y) const {
    const auto c = static_cast<uint8_t>(bandColumns[static_cast<size_t>(y / 8)][x]);
    return (c & (0x80 >> (y % 8))) != 0;
  }
};

Printout Decode(std::string_view s) {
  Printout p;
  size_t at = 0;
  const auto fail = [&](const std::string& what) {
    p.problem = what + " at byte " + std::to_string(at);
    return p;
  };
  if (s.substr(0, 3) != "\x1b\x33\x18") return fail("no ESC 3 24 first");
  at = 3;
  while (true) {
    if (s.substr(at) == "\x1b\x32") return p;
    if (at + 2 > s.size() || s[at] != '\x1b') return fail("no band and no ESC 2");
    size_t header = 2;
    if (s[at + 1] == '*') {
      header = 3;
    } else if (s[at + 1] != 'L') {
      return fail("no bit-image command");
    }
    if (at + header + 2 > s.size()) return fail("band cut short");
    p.bandHeaders.emplace_back(s.substr(at, header));
    at += header;
    const int n = static_cast<uint8_t>(s[at]) + 256 * static_cast<uint8_t>(s[at + 1]);
    at += 2;
    if (p.columns >= 0 && n != p.columns) return fail("column count changed");
    p.columns = n;
    if (at + static_cast<size_t>(n) + 1 > s.size()) return fail("band cut short");
    p.bandColumns.emplace_back(s.substr(at, static_cast<size_t>(n)));
    at += static_cast<size_t>(n);
    if (s[at] != '\n') return fail("no LF after the band");
    ++at;
  }
}

// The video segment that the plotting library holds for each driver.
uint16_t LibrarySegment(int driver) {
  switch (driver) {
    case kCga:
    case kMcga:
    case kAtt400:
    case kPc3270:
      return 0xB800;
    case kHercMono:
      return 0xB000;
    case kIbm8514:
      return 0;
    default:
      return 0xA000;
  }
}

// A picture of the kinds of things the plots draw: frames, lines of every style and
// both thicknesses, a curve, text in both fonts and directions, and on colour adapters
// colours with and without bit 0, so that the planar adapters' bit plane 0 shows.
void DrawPicture(GraphicsDevice& d) {
  const int maxX = d.GetMaxX(), maxY = d.GetMaxY(), top = d.GetMaxColor();
  const auto colour = [&](int c) { d.SetColor(c <= top ? c : top); };
  colour(15);
  d.Rectangle(0, 0, maxX, maxY);
  d.Rectangle(3, 3, maxX - 3, maxY - 3);
  d.Line(0, 0, maxX, maxY);
  colour(14);  // even: not in bit plane 0, so it clears what it crosses there
  d.Line(0, maxY, maxX, 0);
  colour(9);
  for (int i = 0; i < 24; ++i) d.Line(maxX / 2, maxY / 2, i * maxX / 23, maxY / 5);
  int y = maxY / 2 + 10;
  for (int thickness : {line_style::kNormalWidth, line_style::kThickWidth}) {
    for (int style = line_style::kSolid; style <= line_style::kUser; ++style) {
      colour(style % 2 == 0 ? 15 : 11);
      d.SetLineStyle(style, 0x9249, thickness);
      d.Line(20, y, maxX / 2 - 20, y + style);
      y += 6;
    }
  }
  d.SetLineStyle(line_style::kSolid, 0, line_style::kNormalWidth);
  std::vector<PolyPoint> curve;
  for (int x = 0; x <= maxX; x += 3) {
    const double v = std::sin(x / 37.0) * maxY / 6.0;
    curve.push_back({static_cast<int16_t>(x), static_cast<int16_t>(maxY * 3 / 4 + v)});
  }
  colour(13);
  d.DrawPoly(static_cast<int>(curve.size()), curve.data());
  colour(15);
  d.SetTextStyle(text_font::kTriplex, text_font::kHorizontal, 1);
  d.SetTextJustify(text_justify::kLeft, text_justify::kTop);
  d.OutTextXY(12, 8, "Hard copy 12.5 ns");
  d.SetTextStyle(text_font::kSmall, text_font::kHorizontal, 4);
  d.OutTextXY(maxX / 2 + 10, maxY / 2 + 20, "Te = 1.0E+03 eV, R = 2.5E-02 cm");
  d.SetTextStyle(text_font::kTriplex, text_font::kVertical, 2);
  d.SetTextJustify(text_justify::kLeft, text_justify::kBottom);
  d.OutTextXY(maxX - 40, maxY - 10, "current (kA)");
  colour(12);
  d.SetViewPort(maxX - 200, 40, maxX - 60, 120, 1);
  d.Rectangle(0, 0, 140, 80);
  d.Line(-30, 40, 170, 10);  // clipped at the viewport
  d.SetViewPort(0, 0, maxX, maxY, 1);
}

// An adapter mode of the framebuffer device in graphics mode, and the hard copy of it.
struct Adapter {
  FramebufferDevice device;
  int driver, mode;
  Adapter(int d, int m) : device(d), driver(d), mode(m) { device.InitGraph(driver, mode, ""); }
  HardCopyScreen Screen() {
    return {driver, device.GetMaxX(), device.GetMaxY(), LibrarySegment(driver)};
  }
  std::string Copy(uint8_t invert = 0, uint8_t density = 6) {
    MemoryByteSink printer;
    std::string error;
    EXPECT_TRUE(HardCopy(Screen(), device, printer, invert, density, &error)) << error;
    return printer.bytes;
  }
  // What a read of the screen's memory gives for the pixel: colour bit 0 on every
  // adapter of one bit per pixel; nothing below the screen.
  bool Lit(int x, int y) const { return (device.PixelAt(x, y) & 1) != 0; }
};

// Compares the printout with the screen dot by dot: "" when they agree, else the count
// of the dots that differ and the first of them.
std::string Differences(const Printout& p, const Adapter& a) {
  int wrong = 0;
  std::string first;
  for (int y = 0; y < p.Rows(); ++y) {
    for (int x = 0; x < p.columns; ++x) {
      if (p.Dot(x, y) == a.Lit(x, y)) continue;
      if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    }
  }
  return wrong == 0 ? "" : std::to_string(wrong) + " dots differ, first at " + first;
}

int LitPixels(Adapter& a) {
  int n = 0;
  for (int y = 0; y <= a.device.GetMaxY(); ++y)
    for (int x = 0; x <= a.device.GetMaxX(); ++x) n += a.Lit(x, y);
  return n;
}

struct PictureCase {
  int driver, mode;
  int bands;
};

// The adapter modes of one bit per pixel, each layout of video memory among them.
const PictureCase kPictureCases[] = {
    {kVga, 2, 60},       // 640 x 480, exactly 60 bands
    {kEga, 1, 44},       // 640 x 350: the last band reaches rows 350 and 351
    {kEgaMono, 3, 44},   // the same on the monochrome EGA
    {kCga, 4, 25},       // 640 x 200 in two banks
    {kMcga, 4, 25},      // MCGA's CGA-compatible mode, two banks
    {kMcga, 5, 60},      // MCGA's 640 x 480, linear
    {kHercMono, 0, 44},  // 720 x 348 in four banks of 90-byte rows
    {kAtt400, 5, 50},    // 640 x 400 in four banks
    {kPc3270, 0, 44},    // 720 x 350, 90-byte rows
};

TEST(HardCopy, PrintsThePictureDotForDotOnEveryLayout) {
  for (const PictureCase& c : kPictureCases) {
    SCOPED_TRACE(testing::Message() << "driver " << c.driver << " mode " << c.mode);
    Adapter a(c.driver, c.mode);
    ASSERT_EQ(a.driver, c.driver);
    DrawPicture(a.device);
    ASSERT_GT(LitPixels(a), 10000);  // a picture, not a nearly empty screen
    const Printout p = Decode(a.Copy());
    ASSERT_EQ(p.problem, "");
    EXPECT_EQ(p.columns, a.device.GetMaxX() + 1);
    EXPECT_EQ(static_cast<int>(p.bandColumns.size()), c.bands);
    EXPECT_EQ(Differences(p, a), "");
  }
}

TEST(HardCopy, InvertPrintsTheClearPixels) {
  Adapter a(kVga, 2);
  DrawPicture(a.device);
  const std::string plain = a.Copy(0), inverted = a.Copy(1);
  const Printout p = Decode(plain), q = Decode(inverted);
  ASSERT_EQ(q.problem, "");
  ASSERT_EQ(q.bandColumns.size(), p.bandColumns.size());
  for (size_t b = 0; b < p.bandColumns.size(); ++b) {
    for (size_t x = 0; x < p.bandColumns[b].size(); ++x) {
      ASSERT_EQ(static_cast<uint8_t>(q.bandColumns[b][x]),
                static_cast<uint8_t>(~p.bandColumns[b][x]))
          << "band " << b << " column " << x;
    }
  }
  EXPECT_EQ(q.bandHeaders, p.bandHeaders);  // the commands stay as they are
}

TEST(HardCopy, DarkScreenPrintsNothingOrEverything) {
  for (uint8_t invert : {0, 1, 0x80}) {
    SCOPED_TRACE(testing::Message() << "invert " << int{invert});
    Adapter a(kVga, 2);
    const Printout p = Decode(a.Copy(invert));
    ASSERT_EQ(p.problem, "");
    ASSERT_EQ(p.bandColumns.size(), 60u);
    const char expected = invert == 0 ? '\x00' : '\xff';
    for (const std::string& band : p.bandColumns) {
      EXPECT_EQ(band, std::string(640, expected));
    }
  }
}

TEST(HardCopy, DensityChoosesTheBitImageCommand) {
  const struct {
    uint8_t density;
    std::string_view command;
  } kCases[] = {
      {6, "\x1b*\x06"}, {7, "\x1b*\x04"},  {0, "\x1b*\x04"},  {8, "\x1bL"},
      {1, "\x1bL"},     {2, "\x1b*\x02"},  {3, "\x1b*\x03"},  {4, "\x1b*\x04"},
      {5, "\x1b*\x04"}, {12, "\x1b*\x04"}, {13, "\x1b*\x06"}, {255, "\x1b*\x03"},
  };
  Adapter a(kEga, 1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "density " << int{c.density});
    const Printout p = Decode(a.Copy(0, c.density));
    ASSERT_EQ(p.problem, "");
    ASSERT_EQ(p.bandHeaders.size(), 44u);
    for (const std::string& header : p.bandHeaders) EXPECT_EQ(header, c.command);
  }
}

TEST(HardCopy, ByteCountOfAVgaScreen) {
  Adapter a(kVga, 2);
  DrawPicture(a.device);
  // ESC 3 24, 60 bands of command, n1 n2, 640 columns and LF, ESC 2.
  EXPECT_EQ(a.Copy(0, 6).size(), 3u + 60u * (3u + 2u + 640u + 1u) + 2u);
  EXPECT_EQ(a.Copy(0, 1).size(), 3u + 60u * (2u + 2u + 640u + 1u) + 2u);
}

TEST(HardCopy, ColumnCountOf640x350Is80h02h) {
  Adapter a(kEga, 1);
  const std::string s = a.Copy();
  EXPECT_EQ(s.substr(3, 5), std::string_view("\x1b*\x06\x80\x02", 5));
  EXPECT_EQ(s.substr(s.size() - 3), "\n\x1b\x32");  // the last band, then ESC 2
}

// Video memory whose bytes are a scrambled function of their address, the rows below the
// screen included, so that a byte read at the wrong address shows. Counts the calls.
class PatternMemory : public VideoMemory {
 public:
  static uint8_t At(uint32_t linear) { return static_cast<uint8_t>(linear * 2654435761u >> 13); }
  uint8_t ReadVideoByte(uint16_t segment, uint16_t offset) override {
    ++reads;
    return At(segment * 16u + offset);
  }
  int reads = 0;
};

// The dots of the printout that differ from the pattern memory's bits at y * 80 + x div 8
// (A000h), and the dots printed in rows past maxY.
struct PatternCheck {
  int wrong = 0, dotsBelow = 0;
};
PatternCheck CheckLinearCopy(const Printout& p, int maxY) {
  PatternCheck check;
  for (int y = 0; y < p.Rows(); ++y) {
    for (int x = 0; x < p.columns; ++x) {
      const auto at = 0xA0000u + static_cast<uint32_t>(y * 80 + x / 8);
      const bool set = (PatternMemory::At(at) & (0x80 >> (x % 8))) != 0;
      check.wrong += p.Dot(x, y) != set;
      if (y > maxY) check.dotsBelow += p.Dot(x, y);
    }
  }
  return check;
}

TEST(HardCopy, RowsBelowTheScreenComeFromMemory) {
  PatternMemory memory;
  MemoryByteSink printer;
  std::string error;
  ASSERT_TRUE(HardCopy({kEga, 639, 349, 0xA000}, memory, printer, 0, 6, &error)) << error;
  const Printout p = Decode(printer.bytes);
  ASSERT_EQ(p.problem, "");
  ASSERT_EQ(p.Rows(), 352);
  const PatternCheck check = CheckLinearCopy(p, 349);
  EXPECT_EQ(check.wrong, 0);
  EXPECT_GT(check.dotsBelow, 300);  // rows 350 and 351 hold what the memory holds
}

TEST(HardCopy, WidthThatEndsInsideAByte) {
  PatternMemory memory;
  MemoryByteSink printer;
  std::string error;
  ASSERT_TRUE(HardCopy({kVga, 100, 20, 0xA000}, memory, printer, 0, 6, &error)) << error;
  const Printout p = Decode(printer.bytes);
  ASSERT_EQ(p.problem, "");
  EXPECT_EQ(p.columns, 101);  // 12 whole bytes and 5 pixels of the 13th
  ASSERT_EQ(p.Rows(), 24);
  EXPECT_EQ(CheckLinearCopy(p, 20).wrong, 0);
}

// Pixel rows drawn one by one must print on the same rows, whichever bank holds them.
std::vector<int> PrintedRows(Adapter& a) {
  const Printout p = Decode(a.Copy());
  std::vector<int> rows;
  for (int y = 0; y < p.Rows(); ++y) {
    int dots = 0;
    for (int x = 0; x < p.columns; ++x) dots += p.Dot(x, y);
    if (dots == p.columns) rows.push_back(y);
    if (dots != 0 && dots != p.columns) rows.push_back(-y);  // a row printed in part
  }
  return rows;
}

TEST(HardCopy, HerculesRowsFromFourBanks) {
  Adapter a(kHercMono, 0);
  const std::vector<int> rows = {1, 2, 3, 4, 9, 86, 87, 344, 347};
  for (int y : rows) a.device.Line(0, y, 719, y);
  EXPECT_EQ(PrintedRows(a), rows);
}

TEST(HardCopy, CgaRowsFromTwoBanks) {
  for (int driver : {kCga, kMcga}) {
    SCOPED_TRACE(testing::Message() << "driver " << driver);
    Adapter a(driver, 4);
    const std::vector<int> rows = {0, 1, 2, 7, 100, 101, 198, 199};
    for (int y : rows) a.device.Line(0, y, 639, y);
    EXPECT_EQ(PrintedRows(a), rows);
  }
}

TEST(HardCopy, McgaTallModeIsLinearAtA000) {
  // By the two-bank formula row 240 would be read where row 120 lies, and at B800h
  // nothing of this screen would be read at all.
  Adapter a(kMcga, 5);
  ASSERT_EQ(a.device.GetMaxY(), 479);
  const std::vector<int> rows = {1, 120, 200, 240, 241, 479};
  for (int y : rows) a.device.Line(0, y, 639, y);
  EXPECT_EQ(PrintedRows(a), rows);
}

TEST(HardCopy, Ibm8514PrintsNothingAndSaysSo) {
  PatternMemory memory;
  MemoryByteSink printer;
  std::string error;
  EXPECT_FALSE(HardCopy({kIbm8514, 1023, 767, 0}, memory, printer, 0, 6, &error));
  EXPECT_NE(error.find("IBM 8514"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  EXPECT_EQ(memory.reads, 0);
  EXPECT_EQ(printer.opens, 0);
  EXPECT_EQ(printer.bytes, "");
}

TEST(HardCopy, UnknownDriverPrintsNothing) {
  PatternMemory memory;
  MemoryByteSink printer;
  std::string error;
  EXPECT_FALSE(HardCopy({11, 639, 479, 0xA000}, memory, printer, 0, 6, &error));
  EXPECT_NE(error.find("11"), std::string::npos) << error;
  EXPECT_EQ(memory.reads, 0);
  EXPECT_EQ(printer.opens, 0);
}

// The whole copy in one piece, in a job of its own: the job is over (a printer
// command has read it all) before the copy counts as printed.
TEST(HardCopy, OneJobTakenInOnePiece) {
  Adapter a(kVga, 2);
  DrawPicture(a.device);
  MemoryByteSink printer;
  std::string error;
  ASSERT_TRUE(HardCopy(a.Screen(), a.device, printer, 0, 6, &error)) << error;
  EXPECT_EQ(printer.opens, 1);
  EXPECT_EQ(printer.creates, 0);  // a printer is appended to, never emptied
  EXPECT_EQ(printer.writes, 1);
  EXPECT_EQ(printer.bytes.size(), 3u + 60 * (5 + 640 + 1) + 2);
  EXPECT_EQ(printer.closes, 1);
  EXPECT_EQ(printer.finishes, 1);
  EXPECT_EQ(printer.misuse, "");
}

// Whichever step of the job fails, the copy is not printed: the line names the
// printer and the step's own words, what the printer held before stays, and the
// printer is closed and its job ended, so that the next copy starts a job afresh.
TEST(HardCopy, APrinterThatFailsAtAnyStepIsClosedAndItsJobEnded) {
  Adapter a(kVga, 2);
  DrawPicture(a.device);
  const std::string whole = a.Copy();
  struct Case {
    bool MemoryByteSink::*fails;
    std::string MemoryByteSink::*words;
    bool tookTheCopy;
  };
  const Case cases[] = {
      {&MemoryByteSink::failOpen, &MemoryByteSink::openFailure, false},
      {&MemoryByteSink::failWrite, &MemoryByteSink::writeFailure, false},
      {&MemoryByteSink::failClose, &MemoryByteSink::closeFailure, true},
      {&MemoryByteSink::failFinish, &MemoryByteSink::finishFailure, true},
  };
  for (const Case& c : cases) {
    MemoryByteSink printer;
    SCOPED_TRACE(printer.*c.words);
    printer.bytes = "earlier rows\r\n";
    printer.*c.fails = true;
    std::string error;
    EXPECT_FALSE(HardCopy(a.Screen(), a.device, printer, 0, 6, &error));
    EXPECT_EQ(error, printer.Name() + ": " + printer.*c.words);
    EXPECT_EQ(printer.bytes, "earlier rows\r\n" + (c.tookTheCopy ? whole : ""));
    EXPECT_FALSE(printer.isOpen());
    EXPECT_EQ(printer.finishes, 1);
    EXPECT_EQ(printer.misuse, "");
  }
}

TEST(HardCopy, FileAppendedToAsOneBlock) {
  Adapter a(kEga, 1);
  DrawPicture(a.device);
  TempDirectory dir;
  const std::string spool = dir.File("LPT1.PRN");
  WriteWholeFile(spool, "table\r\n");
  PrinterDevice printer(spool);
  std::string error;
  ASSERT_TRUE(HardCopy(a.Screen(), a.device, printer, 0, 6, &error)) << error;
  EXPECT_EQ(ReadWholeFile(spool), "table\r\n" + a.Copy());
}

// A copy counts as printed only once a printer command has taken all of it and ended
// well; otherwise the copy says why it was not printed, in printable words, at once.
TEST(HardCopy, APrinterCommandHasTakenTheWholeCopyWhenItCountsAsPrinted) {
  Adapter a(kEga, 1);
  DrawPicture(a.device);
  const std::string whole = a.Copy();
  TempDirectory dir;
  const std::string out = dir.File("piped");
  struct Case {
    std::string command, failure;
  };
  const Case cases[] = {
      {"|cat > '" + out + "'", ""},
      {"|cat > /dev/null; exit 3", "the command failed with exit status 3"},
      {"|false", "the command failed with exit status 1"},
      // It prints the first bytes of the copy, the escape among them, and stops.
      {"|head -c 8",
       "the command ended before it had read everything: \\x1b3\\x18\\x1b*\\x06\\x80\\x02"},
      {"|exec sleep 30", PrinterDevice::kCommandTookNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    PrinterDevice printer(c.command);
    std::string error;
    const bool printed = HardCopy(a.Screen(), a.device, printer, 0, 6, &error);
    EXPECT_EQ(printed ? "" : error, c.failure.empty() ? "" : c.command + ": " + c.failure);
  }
  EXPECT_EQ(ReadWholeFile(out), whole);
}

// Programs that print into one spool file at once, each its own picture: the file
// holds every copy of every program, each whole.
TEST(HardCopy, CopiesThatManyProgramsPrintAtOnceStayWhole) {
  constexpr int kPrograms = 8, kCopies = 6;
  const auto picture = [](int program) {
    auto a = std::make_unique<Adapter>(kVga, 2);
    DrawPicture(a->device);
    a->device.Line(0, 20 + 50 * program, a->device.GetMaxX(), 20 + 50 * program);
    return a;
  };
  std::vector<std::string> copies;
  for (int i = 0; i < kPrograms; ++i) copies.push_back(picture(i)->Copy());
  TempDirectory dir;
  const std::string spool = dir.File("LPT1.PRN");
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> programs;
  for (int i = 0; i < kPrograms; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char go;
      if (::read(start[0], &go, 1) != 0) ::_exit(2);  // all start when the pipe closes
      auto a = picture(i);
      PrinterDevice printer(spool);
      std::string error;
      for (int k = 0; k < kCopies; ++k) {
        if (!HardCopy(a->Screen(), a->device, printer, 0, 6, &error)) ::_exit(1);
      }
      ::_exit(0);
    }
    programs.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t pid : programs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  const std::string printed = ReadWholeFile(spool);
  const size_t size = copies[0].size();
  ASSERT_EQ(printed.size(), size * kPrograms * kCopies);
  std::vector<int> whole(kPrograms, 0);
  int mixed = 0;
  for (size_t at = 0; at < printed.size(); at += size) {
    const auto found = std::find(copies.begin(), copies.end(), printed.substr(at, size));
    if (found == copies.end()) {
      ++mixed;
    } else {
      ++whole[static_cast<size_t>(found - copies.begin())];
    }
  }
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(whole, std::vector<int>(kPrograms, kCopies));
}

TEST(HardCopy, FullDiskSaysWhy) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  Adapter a(kVga, 2);
  PrinterDevice printer("/dev/full");
  std::string error;
  EXPECT_FALSE(HardCopy(a.Screen(), a.device, printer, 0, 6, &error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace

}  // namespace micropinch
