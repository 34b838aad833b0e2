#pragma once

#include <string>

#include "figures/axis_scale.h"

namespace micropinch {

// What a column of the program's CSV files holds, read from its name, whose last part is
// its unit ("peak_current_A", "time_us", "Ne_per_cm3"): the quantity's words and the
// unit, for an axis.
struct ColumnQuantity {
  std::string title;     // the name without its unit, '_' as blanks: "peak current"
  std::string baseUnit;  // a unit that takes a prefix: "A", "s", "J", "eV", "W/cm"; or empty
  double toBase = 1;     // base units per unit of the column: 1e-6 for "_us"
  std::string unit;      // a unit without a prefix ("cm", "cm⁻³", "torr") when baseUnit is empty
};

// Names without a known unit are pure numbers: the whole name is the title.
ColumnQuantity QuantityOfColumn(const std::string& name);

// The axis for a column's values from low to high (in the column's own unit): a prefixed
// unit (kA, µs) or a power of ten (ScaleAxisInDecades). The factor divides the column's
// values into the shown ones. With `title`, AxisTitle of the quantity and the shown unit.
AxisScale ScaleColumnAxis(const ColumnQuantity& quantity, double low, double high,
                          int targetTicks = 5);

// The same trimmed to the data's ends widened by `margin` (ScaleToData).
AxisScale ScaleColumnAxisToData(const ColumnQuantity& quantity, double low, double high,
                                double margin, int targetTicks = 5);

}  // namespace micropinch
