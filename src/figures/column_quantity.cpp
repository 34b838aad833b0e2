/*
 * Reads a quantity and its unit from the end of a column's name and builds the matching axis.
 * QuantityOfColumn looks the ending up in a table, and its result steers ScaleColumnAxis: a base
 * unit leads to prefixes, an empty one to powers of ten. Scales leave here with a factor for the
 * column's own values.
 */
#include "figures/column_quantity.h"

#include <algorithm>

namespace micropinch {

namespace {

// In each row either `baseUnit` or `unit` is filled, never both.
struct UnitSuffix {
  const char* suffix;
  const char* baseUnit;  // prefixed, or empty
  double toBase;
  const char* unit;  // without a prefix
};

// Longest first where one ends another ("_s_per_cm3" before "_per_cm3").
constexpr UnitSuffix kSuffixes[] = {
    {"_s_per_cm3", "", 1, "s cm\u207b\u00b3"},
    {"_per_cm3", "", 1, "cm\u207b\u00b3"},
    {"_cm_per_s", "", 1, "cm/s"},
    {"_W_per_cm", "W/cm", 1, ""},
    {"_per_cm", "", 1, "cm\u207b\u00b9"},
    {"_us", "s", 1e-6, ""},
    {"_ns", "s", 1e-9, ""},
    {"_s", "s", 1, ""},
    {"_kA", "A", 1e3, ""},
    {"_A", "A", 1, ""},
    {"_kV", "V", 1e3, ""},
    {"_V", "V", 1, ""},
    {"_J", "J", 1, ""},
    {"_eV", "eV", 1, ""},
    {"_keV", "eV", 1e3, ""},
    {"_cm", "", 1, "cm"},
    {"_mm", "", 1, "mm"},
    {"_torr", "", 1, "torr"},
    {"_nH", "", 1, "nH"},
    {"_uF", "", 1, "\u00b5F"},
    {"_mOhm", "", 1, "m\u2126"},
    {"_T", "", 1, "T"},
    {"_kG", "", 1, "kG"},
};

std::string Words(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

}  // namespace

ColumnQuantity QuantityOfColumn(const std::string& name) {
  for (const UnitSuffix& s : kSuffixes) {
    const std::string suffix = s.suffix;
    // The first match wins, so "_cm_per_s" has to precede "_s". A name that is nothing but a
    // suffix is not split, as no title would remain.
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return {Words(name.substr(0, name.size() - suffix.size())), s.baseUnit, s.toBase, s.unit};
    }
  }
  return {Words(name), "", 1, ""};
}

AxisScale ScaleColumnAxis(const ColumnQuantity& q, double low, double high, int targetTicks) {
  if (q.baseUnit.empty()) return ScaleAxisInDecades(low, high, q.unit, targetTicks);
  AxisScale scale = ScaleAxis(low * q.toBase, high * q.toBase, q.baseUnit, targetTicks);
  // The scale was made for base units, but callers divide column values. For 2000 in a "_us"
  // column the axis is in ms with factor 1e-3, which becomes 1000 here.
  scale.factor /= q.toBase;
  return scale;
}

AxisScale ScaleColumnAxisToData(const ColumnQuantity& q, double low, double high, double margin,
                                int targetTicks) {
  // The ends go to the trimming in the column's unit, which fits the converted factor.
  return ScaleToData([&](int ticks) { return ScaleColumnAxis(q, low, high, ticks); }, low, high,
                     margin, targetTicks);
}

}  // namespace micropinch
