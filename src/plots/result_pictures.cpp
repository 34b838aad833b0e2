/*
 * Sets up the windows and scales of the result pictures, tells which pictures have something to
 * show, and draws them from the recorded series. Numbers tie the parts together: a picture selects
 * its window by number, and its axes select a scale by the number DefineResultScales gave it.
 * Windows and scales must therefore be defined, and derived series such as timedif filled, before
 * a picture is drawn. Line styles are set in the plot library, so one drawing step can rely on the
 * style of the step before.
 */
#include "plots/result_pictures.h"

#include <cmath>

#include "plotlib/axes.h"
#include "plotlib/curves.h"
#include "plots/result_series.h"

namespace micropinch {

namespace {

struct WindowEntry {
  const char* caption;
  int16_t bottom, top, left, right;  // side codes of PackAxisCodes
};

// Window n is entry n - 1; ResultPictureWindow refers to these positions, so the order matters.
constexpr WindowEntry kWindows[7] = {
    {"Plasma Parameters", 2, 0, 8, 8},
    {"Energy balance", 2, 0, 8, 2},
    {"Energy losses", 2, 0, 2, 2},
    {"Energy input", 2, 0, 2, 2},
    {"Ne-tau", 2, 0, 2, 2},
    {"derivation from corona limit", 2, 0, 8, 8},
    {"Ni-r trajectory", 2, 0, 2, 0},
};

constexpr const char* kTimeDifferenceCaption = "time difference (us)";
// The time axis of a run whose time never advanced (TimeStood).
constexpr const char* kTimeStoodCaption = "time since the start (us), which did not advance";

// How a quantity's curve is drawn: plain, or marked at every second sample with "X" or
// "O".
enum class Curve { kPlain, kMarkedX, kMarkedO };

struct LineStyle {
  int16_t style, pattern, thickness;
};
// The P1 styles differ from their namesakes only in having pattern 1.
constexpr LineStyle kSolidThin{0, 0, 1}, kSolidThinP1{0, 1, 1}, kSolidThick{0, 0, 3};
constexpr LineStyle kSolidThickP1{0, 1, 3}, kDotted{1, 0, 1}, kDottedP1{1, 1, 1};

// Binds one plot library and one series for the length of a picture. It keeps references, so both
// must outlive it, and it takes the sample count once, at construction.
class Painter {
 public:
  Painter(PlotLibrary& plot, const PlotSeries& s)
      : plot_(plot),
        s_(s),
        n_(s.sampleCount),
        timeCaption(TimeStood(s) ? kTimeStoodCaption : kTimeDifferenceCaption) {}

  // SelectScale, DrawAxes, SetPlotLineStyle (unless null: the style set last stays).
  void Prepare(int16_t scale, int16_t xCode, int16_t xSide, int16_t yCode, int16_t ySide,
               const char* xCaption, const char* yCaption, const LineStyle* style) {
    plot_.SelectScale(scale);
    DrawAxes(plot_, xCode, xSide, yCode, ySide, xCaption, yCaption);
    // Set after the axes, so that it is in force for the curves that follow.
    if (style) Style(*style);
  }
  void Style(const LineStyle& style) {
    plot_.SetPlotLineStyle(style.style, static_cast<uint16_t>(style.pattern), style.thickness);
  }
  // Runs from sample 1 to the last in steps of 1, because the series leave index 0 unused. The two
  // marked cases differ only in the last argument, 6 for X and 3 for O.
  void Draw(Curve curve, const std::vector<double>& xs, const std::vector<double>& ys) {
    switch (curve) {
      case Curve::kPlain:
        DrawCurve(plot_, 1, n_, 1, xs, ys);
        break;
      case Curve::kMarkedX:
        DrawMarkedCurve(plot_, 1, n_, 1, xs, ys, 2, 6);
        break;
      case Curve::kMarkedO:
        DrawMarkedCurve(plot_, 1, n_, 1, xs, ys, 2, 3);
        break;
    }
  }
  void AgainstTime(Curve curve, const std::vector<double>& ys) { Draw(curve, s_.timedif, ys); }

  // The lines of picture 1, each also a picture of its own.
  void RadiusThin() {
    // The caption tells the reader the line's weight, so caption and style have to change
    // together.
    Prepare(1, 2, 0, 2, 0, timeCaption, "radius (cm) (thin line)", &kSolidThin);
    AgainstTime(Curve::kPlain, s_.Radius);
  }
  void TemperatureThick() {
    Prepare(2, 2, 0, 8, 0, timeCaption, "temp. (eV) (thick line)", &kSolidThick);
    AgainstTime(Curve::kPlain, s_.Te);
  }
  void ElectronDensity() {
    Prepare(3, 2, 0, 2, 1, timeCaption, "elec. density - X (  / cm|3) ", &kDotted);
    AgainstTime(Curve::kMarkedX, s_.Ne);
  }
  void IonDensity() {  // in the dotted style the electron density left
    // The null style makes the order of calls matter: in picture 1, moving this step ahead of
    // ElectronDensity would draw it in the thick solid style of the temperature.
    Prepare(4, 2, 0, 8, 1, timeCaption, "Ion density - O  (  / cm) ", nullptr);
    AgainstTime(Curve::kMarkedO, s_.Ni);
  }
  // The radius of the energy pictures.
  void RadiusOfEnergy() {
    Prepare(1, 2, 0, 2, 0, timeCaption, "radius (cm) (thin line)", &kSolidThinP1);
    AgainstTime(Curve::kPlain, s_.Radius);
  }
  void TemperatureThin() {
    Prepare(2, 2, 0, 2, 0, timeCaption, "temp (eV) (thin line)", &kSolidThinP1);
    AgainstTime(Curve::kPlain, s_.Te);
  }
  void NeTau(bool linearY) {
    // Has to come before Prepare, which draws the axes of scale 9. Nothing here switches the scale
    // back; DefineResultScales is what defines it with a logarithmic y axis.
    if (linearY) plot_.SetScaleKinds(9, 2, 1);
    Prepare(9, 0, 0, 2, 1, "t", "total Ne-tau: X", &kSolidThinP1);
    AgainstTime(Curve::kMarkedX, s_.nedt);
  }

  PlotLibrary& plot() { return plot_; }
  const PlotSeries& s() const { return s_; }

 private:
  PlotLibrary& plot_;
  const PlotSeries& s_;
  int16_t n_;

 public:
  const char* const timeCaption;  // the caption of the time axis
};

// A scale's limits, widened when they are equal. Equal limits of zero (a quantity that
// is zero throughout) have no logarithm however widened: they become 0 to 1, on which
// nothing maps, so that the axis shows its line and caption and nothing on it instead
// of keeping an old scale.
void DefineLogScale(PlotLibrary& plot, int16_t n, RangePair x, bool xReversed, RangePair y) {
  // Equal limits of 4 become 2 to 8, one factor of two each way, which is an even margin on a
  // logarithmic axis. The test is exact, so limits that differ at all pass unchanged.
  auto widen = [](RangePair r) {
    if (r.lower == r.upper) {
      r.lower = r.lower / 2;
      r.upper = r.upper == 0 ? 1.0 : r.upper * 2;
    }
    return r;
  };
  x = widen(x);
  y = widen(y);
  // Reversing swaps only the ends of the x axis: limits of 0.001 and 1.2 put 1.2 at the left and
  // 0.001 at the right.
  const double xLeft = xReversed ? x.upper : x.lower, xRight = xReversed ? x.lower : x.upper;
  plot.DefineScale(n, xLeft, y.lower, xRight, y.upper, PlotLibrary::PackScaleKinds(2, 2));
}

}  // namespace

// The windows get identical arguments apart from number, axis codes and caption.
void DefineResultWindows(PlotLibrary& plot) {
  for (int16_t n = 1; n <= 7; ++n) {
    const WindowEntry& w = kWindows[n - 1];
    plot.DefineWindow(n, 0.0, 1.0, 1.0, 0.0, 1, 0, 0, 1, 15,
                      PlotLibrary::PackAxisCodes(w.bottom, w.top, w.left, w.right), 15, w.caption);
  }
}

const char* ResultWindowCaption(int16_t window) {
  return window >= 1 && window <= 7 ? kWindows[window - 1].caption : "";
}

// The position in this table is the scale number less one, and the Prepare calls use those numbers
// literally: 7 is Qloss, 10 is Ca, 12 is tau. Reordering it would put curves on the wrong axes.
void DefineResultScales(PlotLibrary& plot, const PlotRanges& r) {
  const RangePair* y[12] = {&r.Radius, &r.Te,  &r.Ne,   &r.Ni, &r.Cur,  &r.Qtot,
                            &r.Qloss,  &r.Qin, &r.nedt, &r.Ca, &r.beta, &r.tau};
  for (int16_t n = 1; n <= 12; ++n) DefineLogScale(plot, n, r.timedif, true, *y[n - 1]);
  // The one scale without time: ion density runs left to right in rising order against the radius.
  DefineLogScale(plot, 13, r.Ni, false, r.Radius);
}

// Judges the axis limits, which the user may have changed, not the samples. Optical depth limits
// of 1 and 1.00005 differ by 0.00005, so picture 11 is left out. A NaN limit fails the comparison
// and hides the picture too.
bool ResultPictureShown(int n, const PlotRanges& r) {
  if (n == 10) return std::fabs(r.nedt.upper - r.nedt.lower) > 1e-99;
  if (n == 11) return std::fabs(r.tau.upper - r.tau.lower) > 0.0001;
  return n >= 1 && n <= kResultPictures;
}

// Empty both for a picture that is shown and for a number that belongs to no picture.
std::string ResultPictureSkipped(int n, const PlotRanges& r) {
  if (ResultPictureShown(n, r) || (n != 10 && n != 11)) return "";
  const RangePair& range = n == 10 ? r.nedt : r.tau;
  const char* quantity = n == 10 ? "the total Ne-tau" : "the optical depth";
  const std::string start = "Picture " + std::to_string(n) + " is not drawn: ";
  // An absolute value is never below zero, so this test fails only when the difference is NaN.
  if (!(std::fabs(range.upper - range.lower) >= 0))  // a limit that is no number
    return start + "a limit of " + quantity + " is not a number";
  return start + quantity + " changes by " + (n == 10 ? "1e-99" : "0.0001") + " or less";
}

int16_t ResultPictureWindow(int n) {
  // Indexed by picture number, with entry 0 as filler. Pictures 1 to 5 share window 1, and 9 and
  // 10 share window 5.
  static constexpr int16_t kWindowOf[kResultPictures + 1] = {0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 5, 6, 7};
  return n >= 1 && n <= kResultPictures ? kWindowOf[n] : 0;
}

// Does not consult ResultPictureShown; leaving out a picture is up to the caller. Within a case
// the order counts, since each curve uses the scale and style set last.
void DrawResultPicture(PlotLibrary& plot, int n, const PlotSeries& s, const PlotRanges& r) {
  Painter p(plot, s);
  const char* const timeCaption = p.timeCaption;
  plot.SelectWindow(ResultPictureWindow(n));
  switch (n) {
    case 1:
      p.RadiusThin();
      p.TemperatureThick();
      p.ElectronDensity();
      p.IonDensity();
      break;
    case 2:
      p.RadiusThin();
      break;
    case 3:
      p.TemperatureThick();
      break;
    case 4:
      p.ElectronDensity();
      break;
    case 5:
      p.IonDensity();
      break;
    case 6:
      p.RadiusOfEnergy();
      p.Prepare(5, 2, 0, 8, 0, timeCaption, "Current (A) (dotted line)", &kDotted);
      p.AgainstTime(Curve::kPlain, s.Cur);
      // Scale 6 spans the common Qtot range, so loss and input can be compared on one axis.
      p.Prepare(6, 0, 0, 2, 1, timeCaption, "Ploss - X, Pinput - O", &kSolidThin);
      p.AgainstTime(Curve::kMarkedX, s.Qloss);
      p.AgainstTime(Curve::kMarkedO, s.Qin);
      break;
    case 7:
      p.RadiusOfEnergy();
      p.Prepare(7, 0, 0, 2, 1, timeCaption, "Qrad: X, Qoutf: O, Qmag: ..", &kSolidThickP1);
      p.AgainstTime(Curve::kPlain, s.Qloss);
      p.Style(kSolidThinP1);
      p.AgainstTime(Curve::kMarkedX, s.Qrad);
      p.AgainstTime(Curve::kMarkedO, s.Qoutf);
      p.Style(kDottedP1);
      // The sign -1 picks the samples where Qmag is negative, which this picture shows among the
      // losses; picture 8 passes +1 and shows the positive ones among the inputs.
      DrawMagneticOverlay(plot, s, -1, r.Qloss.lower);
      break;
    case 8:
      p.RadiusOfEnergy();
      p.Prepare(8, 0, 0, 2, 1, "t", "Qcoul: X, Qan: O, Qmag: ..", &kSolidThickP1);
      p.AgainstTime(Curve::kPlain, s.Qin);
      p.Style(kSolidThinP1);
      p.AgainstTime(Curve::kMarkedX, s.Qcoul);
      p.AgainstTime(Curve::kMarkedO, s.Qan);
      p.Style(kDottedP1);
      DrawMagneticOverlay(plot, s, +1, r.Qin.lower);
      break;
    case 9:
    case 10:
      p.TemperatureThin();
      p.NeTau(n == 10);
      break;
    case 11:
      p.TemperatureThin();
      // The three quantities have a scale each, so every curve needs its own Prepare before it is
      // drawn.
      p.Prepare(10, 0, 0, 2, 1, "t", " C/A: X", &kSolidThinP1);
      p.AgainstTime(Curve::kMarkedX, s.Ca);
      p.Prepare(11, 0, 0, 8, 1, "t", " beta: O", &kSolidThinP1);
      p.AgainstTime(Curve::kMarkedO, s.beta);
      p.Prepare(12, 0, 0, 8, 0, "t", "Opt_th tau: ..", &kDottedP1);
      p.AgainstTime(Curve::kPlain, s.tau);
      break;
    case 12:
      p.Prepare(13, 2, 0, 2, 0, "ion density  (  / cm|3) ", "radius (cm)", &kDotted);
      p.Draw(Curve::kPlain, s.Ni, s.Radius);
      break;
    default:
      break;
  }
}

// Draws the size of Qmag only where s * Qmag is positive, since a logarithmic axis has no place
// for the other sign. Where the sign changes, the line starts or ends on base, halfway in time
// between the two samples. A zero sample meets none of the tests, so no line reaches or leaves it.
void DrawMagneticOverlay(PlotLibrary& plot, const PlotSeries& series, int s, double base) {
  const std::vector<double>& t = series.timedif;
  const std::vector<double>& m = series.Qmag;
  const auto T = [&t](int i) { return t[static_cast<size_t>(i)]; };
  const auto M = [&m](int i) { return m[static_cast<size_t>(i)]; };
  for (int i = 1; i <= series.sampleCount; ++i) {
    const double here = s * M(i);
    if (here > 0) {
      // The first sample has no predecessor, so it gets an upright line from base; this also keeps
      // the unused index 0 from being read.
      if (i == 1) {
        WorldLine(plot, T(1), base, T(1), std::fabs(M(1)));
      } else {
        const double before = s * M(i - 1);
        if (before < 0) {
          // With s = -1, Qmag going from 3 to -4 while t goes from 10 to 8 gives a line from base
          // at t = 9 up to 4 at t = 8.
          const double xm = T(i - 1) + (T(i) - T(i - 1)) / 2;
          WorldLine(plot, xm, base, T(i), std::fabs(M(i)));
        } else if (before > 0) {
          WorldLine(plot, T(i - 1), std::fabs(M(i - 1)), T(i), std::fabs(M(i)));
        }
      }
    }
    // The opposite change: the curve drops from the last sample of the wanted sign to base at the
    // midpoint.
    if (here < 0 && i > 1 && s * M(i - 1) > 0) {
      const double xm = T(i - 1) + (T(i) - T(i - 1)) / 2;
      WorldLine(plot, T(i - 1), std::fabs(M(i - 1)), xm, base);
    }
  }
}

}  // namespace micropinch
