#pragma once

#include <string>
#include <vector>

#include "figures/figure.h"

namespace micropinch {

// How one axis of a figure is labelled: its values shown in a prefixed unit (kA, us, ns)
// chosen so that the labels need no multiplier beside the unit, with round ticks (1, 2 or 5
// times a power of ten, in the shown unit) spanning the data.
struct AxisScale {
  double factor = 1;                // shown value = value / factor (1e3 for kA when the unit is A)
  std::string unit;                 // the prefixed unit: "kA", "us", "" for a pure number
  std::vector<double> ticks;        // in the shown unit, ascending, inside [low, high] as shown
  double step = 0;                  // the distance of two ticks, in the shown unit
  double low = 0, high = 0;         // the axis' ends in the shown unit: the data widened to ticks
  std::vector<std::string> labels;  // one a tick, with the decimals the step needs
};

// The prefix for values of this magnitude: the power of 1000 that brings the largest
// magnitude into [1, 1000), from p (1e-12) to G (1e9). "u" stands for micro, as the
// program's other texts write it. A zero or non-finite magnitude gives no prefix.
int PrefixPower(double largestMagnitude);
std::string PrefixSymbol(int power);

// The scale of an axis from `low` to `high` in `baseUnit` ("A", "s", "V", or "" for a
// pure number, which keeps factor 1 and gets no prefix), with about `targetTicks` ticks.
// REQUIRES: low and high finite; low <= high (equal ends are widened around the value).
AxisScale ScaleAxis(double low, double high, const std::string& baseUnit, int targetTicks = 5);

// The same in the unit of the prefix `power` (a power of 1000, PrefixPower), whatever the
// values' magnitude: the residuals of a fit in the unit of its current's axis.
AxisScale ScaleAxisWithPrefix(double low, double high, const std::string& baseUnit, int power,
                              int targetTicks = 5);

// The axis' ends moved to the data's ends (low, high in the values' own unit, as given
// to ScaleAxis) widened by `margin` of their span to either side, and only the ticks
// inside them kept: a curve that stops just past a round tick is not drawn in a frame
// that reaches to the next one.
void TrimToData(AxisScale* scale, double low, double high, double margin);

// A scale made by `scale` (given a number of ticks) trimmed to the data (TrimToData),
// made again with twice the ticks when fewer than three are left inside.
template <typename ScaleFunction>
AxisScale ScaleToData(ScaleFunction scale, double low, double high, double margin,
                      int targetTicks) {
  AxisScale s = scale(targetTicks);
  TrimToData(&s, low, high, margin);
  if (s.ticks.size() < 3) {
    s = scale(targetTicks * 2);
    TrimToData(&s, low, high, margin);
  }
  return s;
}

// A logarithmic axis over the positive values low..high (no prefix: the values as they
// are): its ends are the values' ends, its ticks the powers of ten inside them, and 2
// and 5 times them when fewer than three powers of ten lie inside; when even those are
// fewer than two, the round ticks of a linear scale placed on the logarithmic axis.
// `minorTicks` gets 2 to 9 times each power of ten inside the ends when the ticks are
// only the powers of ten. REQUIRES: 0 < low <= high, both finite.
AxisScale ScaleLogAxis(double low, double high, std::vector<double>* minorTicks = nullptr);

// The scale of an axis whose unit takes no prefix ("cm", "cm⁻³", or none): values from
// 0.01 to below 10^4 as they are, others shown in units of a power of ten, which then
// stands in the unit ("10²⁰ cm⁻³", "10⁻³" alone for a pure number), so that the tick
// labels stay short and no multiplier stands beside them.
AxisScale ScaleAxisInDecades(double low, double high, const std::string& unit, int targetTicks = 5);

// A unit as a figure writes it: the prefix "u" as "µ" ("us" -> "µs"); others as they are.
std::string FigureUnitText(const std::string& unit);

// "title (unit)", or the title alone for a pure number.
std::string AxisTitle(const std::string& title, const std::string& unit);

// A file's last name for a figure's title, at most `limit` characters (UTF-8 ones): a
// longer one keeps its beginning and its end with "..." between them.
std::string TitleName(const std::string& path, size_t limit = 48);

// `value` with `significant` significant digits (at least 1), in the C locale: fixed
// notation from 1e-4 to below 1e6, else "1.2e+07".
std::string SignificantText(double value, int significant);

// The axis of a figure on the scale: its ends, ticks and (when `labelled`) their labels,
// `minorTicks` as given.
FigureAxis FigureAxisOf(const AxisScale& scale, const std::string& title, bool labelled,
                        std::vector<double> minorTicks = {});

// A tick label: `value` with `decimals` digits after the point, "-0" shown as "0", in the
// C locale whatever the program's locale is.
std::string TickLabel(double value, int decimals);

}  // namespace micropinch
