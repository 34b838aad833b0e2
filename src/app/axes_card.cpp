#include "app/axes_card.h"

#include <filesystem>
#include <string_view>

#include "graphics/png_writer.h"
#include "host/program_exit.h"
#include "plotlib/axes.h"
#include "plotlib/framebuffer_plot.h"

namespace micropinch {

namespace {

constexpr int16_t kDarkGrey = 8, kLightCyan = 11, kYellow = 14, kWhite = 15;
constexpr int16_t kCardScale = 1;

// One DrawAxes call: the scale it draws and which sides and slots it uses. A code of 0
// leaves that axis out (its limits only make the scale valid).
struct CardAxes {
  double xLeft, xRight, yBottom, yTop;
  int16_t xCode, xSide, yCode, ySide;
  std::string_view xCaption, yCaption;
};

struct CardWindow {
  std::string_view caption;
  double left, top, right, bottom;  // screen fractions, top and bottom upward
  uint16_t axisCodes;
  int16_t kind;  // of both axes
  CardAxes axes[3];
};

// Bottom and left from the first scale, top and right from the second; the first
// window has a second bottom axis in the outer slot from the third.
const CardWindow kWindows[] = {
    {"linear, ascending",
     0.0,
     1.0,
     0.497,
     0.503,
     PlotLibrary::PackAxisCodes(8, 2, 2, 2),
     scale_kind::kLinear,
     {{0, 500, -5, 500, 2, 0, 2, 0, "x 0 .. 500", "y -5 .. 500"},
      {-87, -13, 0.3, 3.3, 2, 1, 2, 1, "x -87 .. -13", "y 0.3 .. 3.3"},
      {13, 87, 0, 1, 8, 0, 0, 0, "x 13 .. 87, outer slot", ""}}},
    {"linear, descending",
     0.503,
     1.0,
     1.0,
     0.503,
     PlotLibrary::PackAxisCodes(2, 2, 2, 2),
     scale_kind::kLinear,
     {{500, 0, 87, 13, 2, 0, 2, 0, "x 500 .. 0", "y 87 .. 13"},
      {-13, -87, 3.3, 0.3, 2, 1, 2, 1, "x -13 .. -87", "y 3.3 .. 0.3"},
      {0, 1, 0, 1, 0, 0, 0, 0, "", ""}}},
    {"log, ascending",
     0.0,
     0.497,
     0.497,
     0.0,
     PlotLibrary::PackAxisCodes(2, 2, 2, 2),
     scale_kind::kLogarithmic,
     {{1, 1e6, 2, 8, 2, 0, 2, 0, "x 1 .. 1e6", "y 2 .. 8"},
      {0.05, 0.5, 1, 1e6, 2, 1, 2, 1, "x 0.05 .. 0.5", "y 1 .. 1e6"},
      {1, 10, 1, 10, 0, 0, 0, 0, "", ""}}},
    {"log, descending",
     0.503,
     0.497,
     1.0,
     0.0,
     PlotLibrary::PackAxisCodes(2, 2, 2, 2),
     scale_kind::kLogarithmic,
     {{1e6, 1, 8, 2, 2, 0, 2, 0, "x 1e6 .. 1", "y 8 .. 2"},
      {0.5, 0.05, 1e3, 1, 2, 1, 2, 1, "x 0.5 .. 0.05", "y 1e3 .. 1"},
      {1, 10, 1, 10, 0, 0, 0, 0, "", ""}}},
};

}  // namespace

void DrawAxesCard(PlotLibrary& plot) {
  GraphicsDevice& device = plot.device();
  int16_t n = 1;
  for (const CardWindow& w : kWindows) {
    plot.DefineWindow(n, w.left, w.top, w.right, w.bottom, 1, line_style::kSolid, 0,
                      line_style::kNormalWidth, kDarkGrey, w.axisCodes, kYellow, w.caption);
    plot.SelectWindow(n);
    for (const CardAxes& a : w.axes) {
      if (a.xCode == 0 && a.yCode == 0) continue;
      plot.DefineScale(kCardScale, a.xLeft, a.yBottom, a.xRight, a.yTop,
                       PlotLibrary::PackScaleKinds(w.kind, w.kind));
      plot.SelectScale(kCardScale);
      device.SetColor(kWhite);
      DrawAxes(plot, a.xCode, a.xSide, a.yCode, a.ySide, a.xCaption, a.yCaption);
    }
    // The plot area's diagonal from the low ends of the first scale's axes to their high
    // ends, so that the direction of each axis can be read off.
    const CardAxes& first = w.axes[0];
    plot.DefineScale(kCardScale, first.xLeft, first.yBottom, first.xRight, first.yTop,
                     PlotLibrary::PackScaleKinds(w.kind, w.kind));
    plot.SelectScale(kCardScale);
    device.SetColor(kLightCyan);
    const PlotContext& c = plot.context();
    device.Line(0, c.H, c.W, 0);
    ++n;
  }
  device.SetColor(kWhite);
  plot.SelectScale(0);
  plot.SelectWindow(0);
}

std::string AxesCardPath(const std::string& testCardPath) {
  std::filesystem::path path(testCardPath);
  const std::string name = path.stem().string() + "-axes" + path.extension().string();
  return path.replace_filename(name).string();
}

bool WriteAxesCard(const std::string& pngPath, const std::string& fontDir, std::string* error) {
  FramebufferPlot card;
  try {
    card.Open(fontDir);
    DrawAxesCard(card.plot);
  } catch (const ProgramExit& e) {
    *error = e.what();
    return false;
  }
  return WritePalettePng(pngPath, card.device.VisualPicture(), error);
}

}  // namespace micropinch
