/*
 * Turns a range of values into an axis: a divisor, a unit text, round ticks and their labels. The
 * linear scales all end in ScaleAxisWithPrefix, which works in the shown unit, widens the range to
 * whole steps and counts the ticks by integer index. ScaleAxisInDecades wraps it with a power of
 * ten, and ScaleLogAxis falls back on it for narrow ranges. TrimToData then cuts a finished scale
 * back to the data, using the factor stored in it. No state is kept between calls.
 */
#include "figures/axis_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace micropinch {

// For 155962 the logarithm is about 5.19, a third of it 1.73, so the power is 1 and the value
// reads as 155.962 k.
int PrefixPower(double largestMagnitude) {
  if (!std::isfinite(largestMagnitude) || largestMagnitude <= 0) return 0;
  int power = static_cast<int>(std::floor(std::log10(largestMagnitude) / 3));
  // log10 may round across a power of ten (999.9999 or 1000): settle on the exact side.
  if (largestMagnitude / std::pow(10.0, 3 * power) >= 1000) ++power;
  // The same correction downwards, for a logarithm rounded up to the next power of 1000.
  if (largestMagnitude / std::pow(10.0, 3 * power) < 1) --power;
  return std::clamp(power, -4, 3);
}

std::string PrefixSymbol(int power) {
  // Index 0 is power -4, so power 0 lands on the empty string at index 4.
  static const char* const kSymbols[] = {"p", "n", "u", "m", "", "k", "M", "G"};
  return kSymbols[std::clamp(power, -4, 3) + 4];
}

namespace {

// 1, 2 or 5 times a power of ten, the least not below `rough`.
double RoundStep(double rough) {
  // For a rough step of 31.2 the decade is 10; 10 and 20 are too small, so the step is 50. `rough`
  // must be positive for the logarithm.
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    // The tolerance keeps a rough step that rounding put a hair above 2 from jumping to 5.
    if (m * decade >= rough * (1 - 1e-9)) return m * decade;
  }
  return 10 * decade;
}

int DecimalsOf(double step) {
  // A step of 0.05 has the logarithm -1.3, floored to -2, hence two decimals; a step of 50 gives
  // none. The 1e-9 keeps 0.001 from being floored to -4 when its logarithm comes out just below
  // -3.
  return std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
}

}  // namespace

std::string TickLabel(double value, int decimals) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                               std::max(decimals, 0));
  std::string label(text, r.ptr);
  // A label made of nothing but minus, zeros and point is a value that rounded to zero, such as
  // -1e-17 with two decimals; its sign is dropped after formatting because the rounding happens
  // there.
  if (label.find_first_not_of("-0.") == std::string::npos && label[0] == '-') label.erase(0, 1);
  return label;
}

AxisScale ScaleAxis(double low, double high, const std::string& baseUnit, int targetTicks) {
  // The end farther from zero picks the prefix: -2600 to 2400 A is shown in kA.
  const int power = baseUnit.empty() ? 0 : PrefixPower(std::max(std::fabs(low), std::fabs(high)));
  return ScaleAxisWithPrefix(low, high, baseUnit, power, targetTicks);
}

AxisScale ScaleAxisWithPrefix(double low, double high, const std::string& baseUnit, int power,
                              int targetTicks) {
  AxisScale scale;
  // Without a base unit there is nothing for a prefix to stand on, so the factor must stay 1.
  if (baseUnit.empty()) power = 0;
  power = std::clamp(power, -4, 3);
  scale.factor = std::pow(10.0, 3 * power);
  scale.unit = baseUnit.empty() ? "" : PrefixSymbol(power) + baseUnit;
  double lo = low / scale.factor, hi = high / scale.factor;
  // Equal ends would give a step of zero. 5000 A twice becomes 4.75 to 5.25 kA, which yields the
  // step 0.1 and ticks from 4.7 to 5.3; zero twice becomes -1 to 1.
  if (!(hi > lo)) {
    const double half = lo == 0 ? 1 : std::fabs(lo) * 0.05;
    lo -= half;
    hi += half;
  }
  scale.step = RoundStep((hi - lo) / std::max(targetTicks, 2));
  // An end already on a tick stays there: 0.3 / 0.1 comes out just below 3, and a bare floor would
  // add a whole step below the data.
  scale.low = std::floor(lo / scale.step + 1e-9) * scale.step;
  scale.high = std::ceil(hi / scale.step - 1e-9) * scale.step;
  const int decimals = DecimalsOf(scale.step);
  // Ticks are multiples of an integer index, so rounding errors do not add up along the axis and
  // the tick at index 0 is exactly zero.
  const long first = std::lround(scale.low / scale.step),
             last = std::lround(scale.high / scale.step);
  for (long k = first; k <= last; ++k) {
    const double tick = static_cast<double>(k) * scale.step;
    scale.ticks.push_back(tick);
    scale.labels.push_back(TickLabel(tick, decimals));
  }
  return scale;
}

void TrimToData(AxisScale* scale, double low, double high, double margin) {
  double lo = low / scale->factor, hi = high / scale->factor;
  // With equal ends the scale keeps the range that was widened around the value.
  if (!(hi > lo)) return;
  const double pad = (hi - lo) * margin;
  lo -= pad;
  hi += pad;
  std::vector<double> ticks;
  std::vector<std::string> labels;
  for (size_t k = 0; k < scale->ticks.size(); ++k) {
    const double t = scale->ticks[k];
    // The small tolerance saves a tick lying on an end when the margin is 0.
    if (t < lo - 1e-9 * (hi - lo) || t > hi + 1e-9 * (hi - lo)) continue;
    ticks.push_back(t);
    labels.push_back(scale->labels[k]);
  }
  // Ticks and labels are replaced together since they pair up by index; factor, unit and step stay
  // valid.
  scale->ticks = std::move(ticks);
  scale->labels = std::move(labels);
  scale->low = lo;
  scale->high = hi;
}

AxisScale ScaleLogAxis(double low, double high, std::vector<double>* minorTicks) {
  AxisScale scale;
  scale.low = low;
  scale.high = high;
  // Equal ends are spread by a factor, not a difference, which keeps both positive.
  if (!(high > low)) {
    scale.low = low / 1.2;
    scale.high = high * 1.2;
  }
  const double lo = scale.low * (1 - 1e-9), hi = scale.high * (1 + 1e-9);
  // One decade more on either side covers multiples such as 5 times the power below the low end,
  // and a rounded logarithm; `collect` drops what lies outside.
  const int first = static_cast<int>(std::floor(std::log10(scale.low))) - 1;
  const int last = static_cast<int>(std::ceil(std::log10(scale.high))) + 1;
  // The multiples must ascend and stay below 10 for the ticks to come out in order.
  auto collect = [&](std::initializer_list<double> multiples) {
    std::vector<double> ticks;
    for (int e = first; e <= last; ++e) {
      for (double m : multiples) {
        const double v = m * std::pow(10.0, e);
        if (v >= lo && v <= hi) ticks.push_back(v);
      }
    }
    return ticks;
  };
  scale.ticks = collect({1.0});
  const bool decadesOnly = scale.ticks.size() >= 3;
  if (!decadesOnly) scale.ticks = collect({1.0, 2.0, 5.0});
  // From 3 to 4 there is no 1, 2 or 5 times a power of ten; the linear scale then gives 3, 3.5 and
  // 4.
  if (scale.ticks.size() < 2) {
    const AxisScale linear = ScaleAxis(scale.low, scale.high, "", 4);
    scale.ticks.clear();
    for (double t : linear.ticks) {
      // The linear scale reaches past the ends to whole steps, so its outer ticks may have to go.
      if (t >= lo && t <= hi && t > 0) scale.ticks.push_back(t);
    }
  }
  if (minorTicks) {
    // Cleared even when no minor ticks follow, so that a reused vector holds no old ones.
    minorTicks->clear();
    if (decadesOnly) *minorTicks = collect({2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0});
  }
  for (double t : scale.ticks) scale.labels.push_back(SignificantText(t, 3));
  scale.factor = 1;
  return scale;
}

namespace {

std::string Superscript(int n) {
  static const char* const kDigits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                        "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string text = n < 0 ? "\u207b" : "";
  // Each digit is several bytes in UTF-8, hence strings and not characters are appended: -3
  // becomes "⁻³".
  for (char c : std::to_string(n < 0 ? -n : n)) text += kDigits[c - '0'];
  return text;
}

}  // namespace

AxisScale ScaleAxisInDecades(double low, double high, const std::string& unit, int targetTicks) {
  const double largest = std::max(std::fabs(low), std::fabs(high));
  int power = 0;
  // 0.004 gives the power -3, so the labels count in units of 10⁻³ and the value is shown as 4.
  if (std::isfinite(largest) && largest > 0 && (largest >= 1e4 || largest < 1e-2))
    power = static_cast<int>(std::floor(std::log10(largest)));
  const double factor = std::pow(10.0, power);
  // The empty base unit stops ScaleAxis from choosing a prefix on top of the power; it returns
  // factor 1 and no unit, both set below.
  AxisScale scale = ScaleAxis(low / factor, high / factor, "", targetTicks);
  scale.factor = factor;
  scale.unit = power == 0 ? unit : "10" + Superscript(power) + (unit.empty() ? "" : " " + unit);
  return scale;
}

FigureAxis FigureAxisOf(const AxisScale& scale, const std::string& title, bool labelled,
                        std::vector<double> minorTicks) {
  FigureAxis a;
  a.title = title;
  a.low = scale.low;
  a.high = scale.high;
  a.ticks = scale.ticks;
  // An axis without labels still gets its ticks.
  if (labelled) a.labels = scale.labels;
  a.minorTicks = std::move(minorTicks);
  return a;
}

std::string FigureUnitText(const std::string& unit) {
  if (unit.size() > 1 && unit[0] == 'u') return "\u00b5" + unit.substr(1);
  return unit;
}

std::string TitleName(const std::string& path, size_t limit) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> glyphs;
  for (size_t i = 0; i < name.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and join the glyph before them, so a
    // cut never splits one.
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 || glyphs.empty()) {
      glyphs.emplace_back(1, name[i]);
    } else {
      glyphs.back().push_back(name[i]);
    }
  }
  if (glyphs.size() <= limit || limit < 5) return name;
  // A limit of 20 leaves 17 beside the dots: 9 at the start and 8 at the end. Below 5 there would
  // not be room for one at either end.
  const size_t keep = limit - 3, head = (keep + 1) / 2, tail = keep - head;
  std::string text;
  for (size_t i = 0; i < head; ++i) text += glyphs[i];
  text += "...";
  for (size_t i = glyphs.size() - tail; i < glyphs.size(); ++i) text += glyphs[i];
  return text;
}

std::string AxisTitle(const std::string& title, const std::string& unit) {
  return unit.empty() ? title : title + " (" + FigureUnitText(unit) + ")";
}

std::string SignificantText(double value, int significant) {
  if (!std::isfinite(value)) return value != value ? "nan" : (value > 0 ? "inf" : "-inf");
  significant = std::max(significant, 1);
  const double magnitude = std::fabs(value);
  char text[64];
  if (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e6)) {
    // As many decimals as the significant digits need, the trailing zeros dropped.
    const int exponent = magnitude == 0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
    const int decimals = std::max(0, significant - 1 - exponent);
    // Digits beyond the significant ones before the point are rounded away.
    const int beyond = exponent - significant + 1;
    // 1573.58 with three digits has exponent 3, so it is rounded in units of 10 to 1570.
    const double unit = std::pow(10.0, beyond);
    std::string label = TickLabel(beyond > 0 ? std::round(value / unit) * unit : value, decimals);
    // Zeros go only after a point; otherwise 1570 would turn into 157.
    if (label.find('.') != std::string::npos) {
      while (label.back() == '0') label.pop_back();
      if (label.back() == '.') label.pop_back();
    }
    return label;
  }
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                               significant - 1);
  return std::string(text, r.ptr);
}

}  // namespace micropinch
