#pragma once

#include <string>
#include <vector>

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

// A tick label: `value` with `decimals` digits after the point, "-0" shown as "0", in the
// C locale whatever the program's locale is.
std::string TickLabel(double value, int decimals);

}  // namespace micropinch
