/*
 * Turns a fit result into a two-window plot and, on request, into the bytes of a PNG or a PNG
 * file. The fit's points are first copied, thinned and converted to plot units, and the axis
 * ranges are then derived from those copies, so what is drawn and what is scaled agree.
 * DrawFitPicture finishes the current window before the residual window, because colour, line
 * style, window and scale are settings of the shared plot that each step replaces. The PNG
 * functions draw on a framebuffer of their own and return failures as false with a text in *error.
 */
#include "studies/fit_picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/png_writer.h"
#include "host/file_replace.h"
#include "host/program_exit.h"
#include "plotlib/axes.h"
#include "plotlib/curves.h"
#include "plotlib/framebuffer_plot.h"

namespace micropinch {

namespace {

constexpr int16_t kDarkGrey = 8, kLightCyan = 11, kYellow = 14, kWhite = 15;
constexpr int16_t kCurrentWindow = 1, kResidualWindow = 2;
constexpr int16_t kCurrentScale = 1, kResidualScale = 2;
constexpr int16_t kPlusMarker = 4;

// Series indexed from 1, as the curves take them.
struct PictureSeries {
  // Element 0 is a filler, so point i sits at index i and count() leaves it out. The cast to
  // int16_t holds because Thinned keeps at most kFitPicturePoints entries.
  std::vector<double> t{0.0}, measured{0.0}, model{0.0}, residual{0.0};
  int16_t count() const { return static_cast<int16_t>(t.size() - 1); }
};

PictureSeries Thinned(const FitResult& r) {
  PictureSeries s;
  const size_t m = r.times.size();
  // Division rounded up, so the limit is never passed: 4000 points give a step of 1, 4001 give 2
  // (2001 points kept) and 12000 give 3 (4000 kept).
  const size_t every = m > kFitPicturePoints ? (m + kFitPicturePoints - 1) / kFitPicturePoints : 1;
  for (size_t i = 0; i < m; i += every) {
    s.t.push_back(r.times[i] * 1e6);
    s.measured.push_back(r.measuredCurrents[i] / 1e3);
    s.model.push_back(r.modelCurrents[i] / 1e3);
    // The fit may hold a number as residual where the model has no current, so the NaN is carried
    // over to keep that point out of the plot.
    s.residual.push_back(std::isnan(r.modelCurrents[i]) ? r.modelCurrents[i]
                                                        : r.residuals[i] / 1e3);
  }
  return s;
}

// The least and largest of the defined values from index 1, widened by 5 % of their
// span (or by 1 when they are equal).
std::pair<double, double> Limits(std::initializer_list<const std::vector<double>*> series) {
  double lo = INFINITY, hi = -INFINITY;
  for (const std::vector<double>* s : series) {
    for (size_t i = 1; i < s->size(); ++i) {
      if (!std::isfinite((*s)[i])) continue;
      lo = std::min(lo, (*s)[i]);
      hi = std::max(hi, (*s)[i]);
    }
  }
  // With no finite value lo is still +infinity and hi -infinity, and a plain range of -1 to 1 is
  // returned.
  if (!(lo <= hi)) return {-1, 1};
  const double margin = hi > lo ? 0.05 * (hi - lo) : 1;
  return {lo - margin, hi + margin};
}

// The least number of the form 1, 2, 2.5 or 5 times a power of ten that is at least v
// (v > 0), for axis ends that the ticks divide evenly.
double RoundUp(double v) {
  // For v = 230 the decade is 100, 1 and 2 fall short and the result is 250. The tolerance of
  // 1e-12 keeps a v that rounding left just above 200 at 200.
  const double decade = std::pow(10.0, std::floor(std::log10(v)));
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (f * decade >= v * (1 - 1e-12)) return f * decade;
  return 10 * decade;
}

}  // namespace

void DrawFitPicture(PlotLibrary& plot, const FitResult& r) {
  GraphicsDevice& device = plot.device();
  const PictureSeries s = Thinned(r);
  const int16_t n = s.count();
  if (n < 1) return;
  // A single point gets an axis 1 us long, since a scale needs two different ends.
  const double tFrom = s.t[1], tTo = n > 1 ? s.t[static_cast<size_t>(n)] : s.t[1] + 1;

  plot.DefineWindow(kCurrentWindow, 0.0, 1.0, 1.0, 0.36, 1, line_style::kSolid, 0,
                    line_style::kNormalWidth, kWhite, PlotLibrary::PackAxisCodes(1, 0, 2, 0),
                    kWhite, "measured + and fitted");
  plot.DefineWindow(kResidualWindow, 0.0, 0.36, 1.0, 0.0, 1, line_style::kSolid, 0,
                    line_style::kNormalWidth, kWhite, PlotLibrary::PackAxisCodes(2, 0, 2, 0),
                    kWhite, "measured - fitted");

  // From zero (or the least current below it) to a round number above the largest.
  auto [cLo, cHi] = Limits({&s.measured, &s.model});
  // Limits has already widened the range: currents of 0 to 180 kA arrive as -9 to 189 and become
  // -20 to 200, those of 20 to 180 become 0 to 200, and those of -40 to 180 become -100 to 200.
  // Without a positive upper end the widened limits stay as they are.
  if (cHi > 0) {
    cHi = RoundUp(cHi);
    cLo = cLo >= -0.05 * cHi ? (cLo < 0 ? -0.1 * cHi : 0.0) : -RoundUp(-cLo);
  }
  plot.SelectWindow(kCurrentWindow);
  plot.DefineScale(kCurrentScale, tFrom, cLo, tTo, cHi, PlotLibrary::PackScaleKinds(1, 1));
  plot.SelectScale(kCurrentScale);
  device.SetColor(kWhite);
  DrawAxes(plot, 1, axis::kBottomOrLeft, 2, axis::kBottomOrLeft, "", "current (kA)");
  plot.SetPlotLineStyle(line_style::kSolid, 0, line_style::kNormalWidth);
  device.SetColor(kLightCyan);
  // The marker step is 1 below 500 points and 16 at 4000; both windows use it, so their markers
  // belong to the same points.
  const int16_t every = static_cast<int16_t>(std::max(1, n / 250));
  DrawSeriesMarkers(plot, 1, n, 1, s.t, s.measured, every, kPlusMarker);
  device.SetColor(kYellow);
  plot.SetPlotLineStyle(line_style::kSolid, 0, line_style::kThickWidth);
  DrawCurve(plot, 1, n, 1, s.t, s.model);

  auto [rLo, rHi] = Limits({&s.residual});
  // Equal reach on both sides puts the zero line in the middle: residuals of -3 to 1 kA widen to
  // -3.2 to 1.2 and give -5 to 5. The 1e-9 keeps RoundUp's argument above 0, as its logarithm
  // needs.
  const double reach = RoundUp(std::max({std::abs(rLo), std::abs(rHi), 1e-9}));
  plot.SelectWindow(kResidualWindow);
  plot.DefineScale(kResidualScale, tFrom, -reach, tTo, reach, PlotLibrary::PackScaleKinds(1, 1));
  plot.SelectScale(kResidualScale);
  device.SetColor(kWhite);
  DrawAxes(plot, 2, axis::kBottomOrLeft, 2, axis::kBottomOrLeft, "time (us)", "residual (kA)");
  plot.SetPlotLineStyle(line_style::kSolid, 0, line_style::kNormalWidth);
  device.SetColor(kDarkGrey);
  WorldLine(plot, tFrom, 0, tTo, 0);
  device.SetColor(kLightCyan);
  DrawSeriesMarkers(plot, 1, n, 1, s.t, s.residual, every, kPlusMarker);

  device.SetColor(kWhite);
  plot.SelectScale(0);
  plot.SelectWindow(0);
}

bool FitPicturePng(const FitResult& result, const std::string& fontDir, std::string* png,
                   std::string* error) {
  FramebufferPlot picture;
  // A ProgramExit thrown while opening or drawing ends here as an ordinary false, so the calling
  // program goes on.
  try {
    if (!picture.Open(fontDir)) {
      *error = "cannot open the graphics device";
      return false;
    }
    DrawFitPicture(picture.plot, result);
  } catch (const ProgramExit& e) {
    *error = e.what();
    return false;
  }
  return EncodePalettePng(picture.device.VisualPicture(), png, error);
}

bool WriteFitPicture(const std::string& pngPath, const FitResult& result,
                     const std::string& fontDir, std::string* error) {
  std::string png, reason;
  // The file is replaced only after the encoding has succeeded; whichever step fails leaves its
  // text in reason.
  if (!FitPicturePng(result, fontDir, &png, &reason) ||
      !ReplaceFileContents(pngPath, png, &reason)) {
    *error = pngPath + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace micropinch
