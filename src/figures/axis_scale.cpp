#include "figures/axis_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace micropinch {

int PrefixPower(double largestMagnitude) {
  if (!std::isfinite(largestMagnitude) || largestMagnitude <= 0) return 0;
  int power = static_cast<int>(std::floor(std::log10(largestMagnitude) / 3));
  // log10 may round across a power of ten (999.9999 or 1000): settle on the exact side.
  if (largestMagnitude / std::pow(10.0, 3 * power) >= 1000) ++power;
  if (largestMagnitude / std::pow(10.0, 3 * power) < 1) --power;
  return std::clamp(power, -4, 3);
}

std::string PrefixSymbol(int power) {
  static const char* const kSymbols[] = {"p", "n", "u", "m", "", "k", "M", "G"};
  return kSymbols[std::clamp(power, -4, 3) + 4];
}

namespace {

// 1, 2 or 5 times a power of ten, the least not below `rough`.
double RoundStep(double rough) {
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * decade >= rough * (1 - 1e-9)) return m * decade;
  }
  return 10 * decade;
}

int DecimalsOf(double step) {
  return std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
}

}  // namespace

std::string TickLabel(double value, int decimals) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                               std::max(decimals, 0));
  std::string label(text, r.ptr);
  if (label.find_first_not_of("-0.") == std::string::npos && label[0] == '-') label.erase(0, 1);
  return label;
}

AxisScale ScaleAxis(double low, double high, const std::string& baseUnit, int targetTicks) {
  AxisScale scale;
  const int power = baseUnit.empty() ? 0 : PrefixPower(std::max(std::fabs(low), std::fabs(high)));
  scale.factor = std::pow(10.0, 3 * power);
  scale.unit = baseUnit.empty() ? "" : PrefixSymbol(power) + baseUnit;
  double lo = low / scale.factor, hi = high / scale.factor;
  if (!(hi > lo)) {
    const double half = lo == 0 ? 1 : std::fabs(lo) * 0.05;
    lo -= half;
    hi += half;
  }
  scale.step = RoundStep((hi - lo) / std::max(targetTicks, 2));
  scale.low = std::floor(lo / scale.step + 1e-9) * scale.step;
  scale.high = std::ceil(hi / scale.step - 1e-9) * scale.step;
  const int decimals = DecimalsOf(scale.step);
  const long first = std::lround(scale.low / scale.step),
             last = std::lround(scale.high / scale.step);
  for (long k = first; k <= last; ++k) {
    const double tick = static_cast<double>(k) * scale.step;
    scale.ticks.push_back(tick);
    scale.labels.push_back(TickLabel(tick, decimals));
  }
  return scale;
}

}  // namespace micropinch
