#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "plotlib/decimal_parts.h"
#include "plotlib/plot_library.h"

namespace micropinch {

// Labelled axes for the current scale of the current window: an axis line along one
// side of the plot area, major and minor ticks, number labels with a common "*10"
// multiplier on linear axes, "10" decade labels on logarithmic ones, and a caption.
//
// Each side of the plot area has two slots in the margin the window's axis codes
// reserve: an inner one (codes 1 and 2) and an outer one (codes 4 and 8); codes 2 and 8
// carry a caption. An axis is drawn only when the side's 4-bit group of the window's
// axis codes shares a bit with its code, and only for the codes 1, 2, 4 and 8.
//
// Text is in the small stroked font at size 4, horizontal on x axes and vertical on y
// axes; everything is drawn in the current colour, solid and thin. The whole drawing
// state is saved first and restored last, which reselects the window (redrawing its
// frame and caption) and the scale, so nothing of an axis leaks into what follows.
//
// An axis whose limits are equal, not finite, or not both positive on a logarithmic
// axis, or whose ends have no pixel in the current scale, gets its line and caption
// and no ticks or labels.

// Orientation: 0 an x axis, 1 a y axis. Side: 0 bottom or left, 1 top or right.
// Kind: 1 linear, 2 logarithmic (other kinds get line and caption only).
namespace axis {
inline constexpr int16_t kX = 0, kY = 1;
inline constexpr int16_t kBottomOrLeft = 0, kTopOrRight = 1;
inline constexpr int16_t kLinear = 1, kLogarithmic = 2;
}  // namespace axis

// Draws the y axis (ySide, yCode, from yBottom to yTop of the current scale) and then
// the x axis (xSide, xCode, from xLeft to xRight), each of the kind the scale gives it.
// A code of 0 leaves that axis out. Captions are cut to 255 characters.
void DrawAxes(PlotLibrary& plot, int16_t xCode, int16_t xSide, int16_t yCode, int16_t ySide,
              std::string_view xCaption, std::string_view yCaption);

// One axis. lowEnd is the world value at the left or bottom end of the plot area,
// highEnd the one at the right or top end; lowEnd > highEnd is a descending axis.
void DrawAxis(PlotLibrary& plot, int16_t orientation, int16_t side, int16_t code, int16_t kind,
              double lowEnd, double highEnd, std::string_view caption);

// A slot's distance from the plot area's edge and its outer limit, in pixels.
struct AxisSlotPlace {
  int16_t offset;
  int16_t extent;
  bool operator==(const AxisSlotPlace&) const = default;
};
// Code 1: 1..20, 2: 1..35, 4: 20..40, 8: 35..70; nullopt for any other code.
std::optional<AxisSlotPlace> AxisSlot(int16_t code);

// What DrawAxis works out from the ends of an axis before it draws.
struct AxisValues {
  bool ascending = true;  // lowEnd <= highEnd
  double min = 0, max = 0, range = 0;
  int eMax = 0, eMin = 0, eRange = 0;
  double mMax = 0, mMin = 0;
  // The first tick candidate; the walk of a linear axis starts here.
  double start = 0;
  // The power of ten that a linear axis's labels are divided by.
  int labelExp = 0;
  // False when the limits allow no ticks (see the header comment): then the other
  // fields but ascending are 0.
  bool tickable = false;
};
AxisValues PrepareAxis(int16_t kind, double lowEnd, double highEnd);

// The larger of TextWidth(s) and TextHeight(s) in the current text style.
int LabelExtent(PlotLibrary& plot, std::string_view s);

// The tick step of a linear axis of axisLength pixels (right - left or bottom - top of
// the plot area), in the current text style: the range cut to one significant digit
// per n labels, n falling as the room a label needs grows, until the step's pixels hold
// a probe label with 10 pixels to spare; half the range once fewer than three labels
// would remain. REQUIRES: axis.tickable.
double ChooseTickStep(PlotLibrary& plot, const AxisValues& axis, int16_t orientation,
                      int axisLength);

// Decades from one labelled decade to the next on a logarithmic axis of axisLength
// pixels from decade eLow to eHigh, in the current text style: 1, or an even number.
// An axis too short for one probe label gets the whole number of its decades, so that
// only the first one is labelled.
int DecadeLabelInterval(PlotLibrary& plot, int axisLength, int eLow, int eHigh);

}  // namespace micropinch
