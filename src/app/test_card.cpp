/*
 * Draws a picture section by section on one graphics device and saves it as a PNG file, with a
 * second card beside it. WriteTestCard starts the device and DrawTestCard resets it and runs the
 * sections in turn. The sections share only the device, whose colour, text style, justification,
 * line style and viewport stay set from one call to the next. So each section sets its own colours
 * and text style, and those that change the line style or the viewport put them back.
 */
#include "app/test_card.h"

#include <array>
#include <string>

#include "app/axes_card.h"
#include "graphics/framebuffer_device.h"
#include "graphics/png_writer.h"
#include "host/program_exit.h"

namespace micropinch {

namespace {

constexpr int kWhite = 15, kLightGrey = 7, kDarkGrey = 8, kYellow = 14, kLightRed = 12;
constexpr int kLightCyan = 11, kLightGreen = 10;

// Draws in the current colour, but leaves the small font and its own justification set on the
// device. A caller that goes on with other text must set both again.
void Label(GraphicsDevice& d, int x, int y, const std::string& text, int h = text_justify::kLeft,
           int v = text_justify::kBottom) {
  d.SetTextStyle(text_font::kSmall, text_font::kHorizontal, 4);
  d.SetTextJustify(h, v);
  d.OutTextXY(x, y, text);
}

void Cross(GraphicsDevice& d, int x, int y) {
  d.Line(x - 3, y, x + 3, y);
  d.Line(x, y - 3, x, y + 3);
}

void DrawTitle(GraphicsDevice& d) {
  d.SetColor(kWhite);
  d.SetTextStyle(text_font::kTriplex, text_font::kHorizontal, 1);
  d.SetTextJustify(text_justify::kLeft, text_justify::kTop);
  d.OutTextXY(8, 4, "micropinch test card");
  d.SetColor(kLightGrey);
  Label(d, 630, 4,
        std::to_string(d.GetMaxX() + 1) + " x " + std::to_string(d.GetMaxY() + 1) + " pixels, " +
            std::to_string(d.GetMaxColor() + 1) + " colours",
        text_justify::kRight, text_justify::kTop);
}

void DrawLineStyles(GraphicsDevice& d) {
  const std::array<const char*, 5> names{"solid", "dotted", "centre", "dashed", "user 9249h"};
  int y = 36;
  for (int thickness : {line_style::kNormalWidth, line_style::kThickWidth}) {
    // The style also indexes names, so the style constants must run from 0 to 4 in the order of
    // that array.
    for (int style = line_style::kSolid; style <= line_style::kUser; ++style) {
      d.SetColor(kLightGrey);
      Label(d, 8, y + 3,
            std::string(names[static_cast<size_t>(style)]) + " " + std::to_string(thickness));
      d.SetColor(kWhite);
      // In 0x9249 every third bit is set, from bit 0 to bit 15.
      d.SetLineStyle(style, 0x9249, thickness);
      d.Line(112, y, 312, y);
      y += 15;
    }
  }
  // Diagonals show the thick copy across the major axis.
  d.SetLineStyle(line_style::kSolid, 0, line_style::kThickWidth);
  d.SetColor(kLightCyan);
  // Ten rows of 15 pixels have brought y from 36 to 186. This line is flatter than 45 degrees (100
  // across, 20 down) and the next is steeper (20 across, 25 up), so both choices of major axis
  // appear.
  d.Line(112, y, 212, y + 20);
  d.Line(232, y + 20, 252, y - 5);
  // No later section sets a line style, so without this their rules, crosses and frames would come
  // out thick.
  d.SetLineStyle(line_style::kSolid, 0, line_style::kNormalWidth);
}

void DrawHorizontalFonts(GraphicsDevice& d) {
  int y = 50;
  for (int font : {text_font::kTriplex, text_font::kSmall}) {
    for (int size : {1, 2, 4}) {
      d.SetColor(kWhite);
      d.SetTextStyle(font, text_font::kHorizontal, size);
      d.SetTextJustify(text_justify::kLeft, text_justify::kBottom);
      const std::string text =
          std::string(font == 1 ? "Triplex " : "Small ") + std::to_string(size) + " Ag";
      d.OutTextXY(318, y, text);
      // The baseline and the text's width, so the metrics can be checked by eye.
      d.SetColor(kDarkGrey);
      d.Line(316, y + 1, 318 + d.TextWidth(text), y + 1);
      y += font == 1 ? d.TextHeight(text) + 16 : d.TextHeight(text) + 10;
    }
  }
}

void DrawVerticalFonts(GraphicsDevice& d) {
  int x = 10;
  const int bottom = 338;
  for (int font : {text_font::kTriplex, text_font::kSmall}) {
    for (int size : {1, 2, 4}) {
      d.SetTextStyle(font, text_font::kVertical, size);
      d.SetTextJustify(text_justify::kLeft, text_justify::kBottom);
      const std::string text = std::string(font == 1 ? "Tri " : "Small ") + std::to_string(size);
      d.SetColor(kWhite);
      d.OutTextXY(x, bottom, text);
      // With vertical text the height runs across the screen and the width up it, so h places both
      // the rule and the next column.
      const int h = d.TextHeight(text);
      d.SetColor(kDarkGrey);
      d.Line(x + h + 1, bottom, x + h + 1, bottom - d.TextWidth(text));
      x += h + 12;
    }
  }
}

void DrawJustifications(GraphicsDevice& d) {
  d.SetTextStyle(text_font::kTriplex, text_font::kHorizontal, 1);
  const std::string text = "Jg";
  const int w = d.TextWidth(text), h = d.TextHeight(text);
  for (int v = 0; v <= 2; ++v) {
    for (int hj = 0; hj <= 2; ++hj) {
      // The anchors stand in columns 262, 342 and 422. Vertical justification 0 is on the lowest
      // row (y = 306) and 2 on the highest (y = 210).
      const int x = 262 + hj * 80, y = 210 + (2 - v) * 48;
      d.SetColor(kDarkGrey);
      // The box is worked out from the anchor and the text's measured size alone, so text that the
      // device justifies differently falls visibly outside it. For hj = 2 and v = 0 the anchor is
      // the box's lower right corner.
      const int left = hj == 0 ? x : hj == 1 ? x - w / 2 : x - w;
      const int top = v == 0 ? y - h : v == 1 ? y - h / 2 : y;
      d.Rectangle(left, top, left + w, top + h);
      d.SetColor(kWhite);
      // Label left the small font set in the previous pass.
      d.SetTextStyle(text_font::kTriplex, text_font::kHorizontal, 1);
      d.SetTextJustify(hj, v);
      d.OutTextXY(x, y, text);
      d.SetColor(kLightRed);
      Cross(d, x, y);
      d.SetColor(kLightGrey);
      Label(d, left - 6, top + h / 2, std::to_string(hj) + "," + std::to_string(v),
            text_justify::kRight, 1);
    }
  }
  // Vertical text justified left/bottom, centre/centre and right/top.
  for (int j = 0; j <= 2; ++j) {
    const int x = 500 + j * 45, y = 290;
    d.SetColor(kWhite);
    d.SetTextStyle(text_font::kTriplex, text_font::kVertical, 1);
    d.SetTextJustify(j, j);
    d.OutTextXY(x, y, text);
    d.SetColor(kLightRed);
    Cross(d, x, y);
    d.SetColor(kLightGrey);
    Label(d, x, 330, std::to_string(j) + "," + std::to_string(j), text_justify::kCentre,
          text_justify::kTop);
  }
}

void DrawViewports(GraphicsDevice& d) {
  const int maxX = d.GetMaxX(), maxY = d.GetMaxY();
  for (int clip : {1, 0}) {
    const int x1 = clip ? 40 : 360, y1 = 362, x2 = x1 + 240, y2 = 412;
    // The frame is given in screen coordinates, so the viewport left by the previous pass has to
    // go first.
    d.SetViewPort(0, 0, maxX, maxY, 1);
    d.SetColor(kDarkGrey);
    // The frame lies one pixel outside the viewport, so it takes none of the area being tested.
    d.Rectangle(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    d.SetColor(kLightGrey);
    Label(d, x1, y1 - 4, clip ? "viewport, clipped" : "viewport, not clipped");
    d.SetViewPort(x1, y1, x2, y2, clip);
    d.SetColor(kLightGreen);
    // Coordinates now count from the viewport's corner. The five lines cross at its centre (120,
    // 25) and run 12 pixels past its top and bottom edges; the yellow line below runs 20 past each
    // side.
    for (int i = -2; i <= 2; ++i) d.Line(120 + i * 40, -12, 120 - i * 40, 62);
    d.SetColor(kYellow);
    d.Line(-20, 25, 260, 25);
  }
  d.SetViewPort(0, 0, maxX, maxY, 1);
}

void DrawColours(GraphicsDevice& d) {
  const int maxX = d.GetMaxX(), maxY = d.GetMaxY();
  const int colours = d.GetMaxColor() >= 15 ? 16 : d.GetMaxColor() + 1;
  // At 640 pixels and 16 colours this gives (640 - 16) / 16 = 39 pixels per swatch, the last few
  // of them left as a gap.
  const int width = (maxX + 1 - 16) / colours;
  for (int c = 0; c < colours; ++c) {
    const int x1 = 8 + c * width, y1 = maxY - 44, x2 = x1 + width - 4, y2 = maxY - 6;
    d.SetViewPort(0, 0, maxX, maxY, 1);
    d.SetColor(kLightGrey);
    d.Rectangle(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    d.SetViewPort(x1, y1, x2, y2, 1);
    // The swatch is filled by clearing a viewport of its size to background colour c.
    d.SetBkColor(c);
    d.ClearViewPort();
    // Light swatches get their number in colour 0, the others in white.
    d.SetColor(c == 15 || c == 14 || c == 7 || c == 11 || c == 10 ? 0 : kWhite);
    // The position is relative to the swatch's viewport: (17, 19) for a swatch spanning 35 by 38.
    Label(d, (x2 - x1) / 2, (y2 - y1) / 2, std::to_string(c), text_justify::kCentre, 1);
  }
  d.SetBkColor(0);
  d.SetViewPort(0, 0, maxX, maxY, 1);
}

}  // namespace

void DrawTestCard(GraphicsDevice& device) {
  // ClearViewPort works on the current viewport with the current background, so both are set
  // before it.
  device.SetViewPort(0, 0, device.GetMaxX(), device.GetMaxY(), 1);
  device.SetBkColor(0);
  device.ClearViewPort();
  device.SetWriteMode(kWriteCopy);
  DrawTitle(device);
  DrawLineStyles(device);
  DrawHorizontalFonts(device);
  DrawVerticalFonts(device);
  DrawJustifications(device);
  DrawViewports(device);
  DrawColours(device);
  device.SetColor(device.GetMaxColor());
}

// error must not be null. A ProgramExit thrown while starting the device or drawing becomes a
// false return here, before any file is written.
bool WriteTestCard(const std::string& pngPath, const std::string& fontDir, std::string* error) {
  FramebufferDevice device;
  int driver = graphics_driver::kDetect, mode = 0;
  try {
    device.InitGraph(driver, mode, fontDir);
    DrawTestCard(device);
  } catch (const ProgramExit& e) {
    *error = e.what();
    return false;
  }
  // The axes card is attempted only once the test card has been written; if it then fails, the
  // result is false although the first picture was written.
  return WritePalettePng(pngPath, device.VisualPicture(), error) &&
         WriteAxesCard(AxesCardPath(pngPath), fontDir, error);
}

}  // namespace micropinch
