/*
 * Turns the texts of --vary and --shard into checked axes and shards, and numbers the combinations
 * of the axes' values. An axis is parsed first, as a range or a list, and each of its values is
 * then tested against the parameter's field. Make joins the finished axes into a grid and fixes
 * its size. The grid stores no table of setups: values and shard sizes are worked out from the
 * index by arithmetic. A parser or Make that fails leaves its output object as it was and puts one
 * line in *error.
 */
#include "studies/scan_grid.h"

#include <charconv>
#include <cmath>

#include "console/number_format.h"
#include "params/parameter_overrides.h"

namespace micropinch {

namespace {

// The parts are views into `text`, so its characters must outlive them. Neighbouring separators
// give an empty part, and empty text gives one empty part: "1,,2" splits into "1", "" and "2".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The whole text must be digits. from_chars takes no sign for an unsigned type and no leading
// blank, stops at the point of "2.5" so that ptr is short of end, and reports overflow in ec.
bool ParseCount(std::string_view text, uint64_t* count) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *count);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// COUNT values from `from` to `to`; the ends are exactly the given numbers.
std::vector<double> LinearRange(double from, double to, int count) {
  std::vector<double> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Multiplying before dividing keeps whole steps exact: 10:100:10 computes 90 * i / 9, which is
    // 10 * i. A count of one is taken apart because count - 1 would divide by zero.
    values[i] = count == 1 ? from : from + (to - from) * i / (count - 1);
  }
  // Rounding in from + (to - from) can miss `to` by a bit, so the last value is set outright. With
  // one value this is harmless, since ParseRange has required FROM = TO.
  values.back() = to;
  return values;
}

// COUNT values of evenly spaced logarithms; from and to of one sign, neither zero.
std::vector<double> LogarithmicRange(double from, double to, int count) {
  // The logarithms are taken of the magnitudes and the sign is put back afterwards: -1:-100:3 runs
  // from log 1 to log 100, and its middle value is -10.
  const double sign = from < 0 ? -1.0 : 1.0;
  const double a = std::log(std::fabs(from));
  const double b = std::log(std::fabs(to));
  std::vector<double> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    values[i] = count == 1 ? from : sign * std::exp(a + (b - a) * i / (count - 1));
  }
  // exp(log(x)) need not give x back to the last bit, so both ends are overwritten.
  values.front() = from;
  values.back() = to;
  return values;
}

bool ParseRange(const ParameterItem& item, std::string_view text, std::vector<double>* values,
                std::string* error) {
  const std::vector<std::string_view> parts = Split(text, ':');
  const bool logarithmic = parts.size() == 4 && parts[3] == "log";
  if (parts.size() != 3 && !logarithmic) {
    *error = "a range is FROM:TO:COUNT or FROM:TO:COUNT:log";
    return false;
  }
  double from = 0, to = 0;
  for (int i = 0; i < 2; ++i) {
    if (!ParseDecimal(parts[i], i == 0 ? &from : &to)) {
      *error = std::string(parts[i]) + " is not a number";
      return false;
    }
  }
  uint64_t count = 0;
  // The limit is tested before the count is cast to int and used as a vector size.
  if (!ParseCount(parts[2], &count) || count < 1 || count > kMaxAxisValues) {
    *error = "the count " + std::string(parts[2]) + " must be a whole number from 1 to " +
             std::to_string(kMaxAxisValues);
    return false;
  }
  // The steps are made from differences or logarithms of the ends, which give no usable values
  // when an end is infinite or not a number.
  if (!std::isfinite(from) || !std::isfinite(to)) {
    *error = std::string(item.name) + " needs finite numbers";
    return false;
  }
  if (count == 1 && from != to) {
    *error = "a range of one value needs FROM = TO";
    return false;
  }
  // The logarithm of zero is minus infinity, and no spacing of logarithms leads from one sign to
  // the other, so -1:1:3:log is refused as well as 0:10:5:log.
  if (logarithmic && (from == 0 || to == 0 || (from < 0) != (to < 0))) {
    *error = "a logarithmic range cannot reach or pass through zero; FROM and TO need one sign";
    return false;
  }
  *values = logarithmic ? LogarithmicRange(from, to, static_cast<int>(count))
                        : LinearRange(from, to, static_cast<int>(count));
  return true;
}

bool ParseList(std::string_view text, std::vector<double>* values, std::string* error) {
  for (std::string_view word : Split(text, ',')) {
    double v = 0;
    if (!ParseDecimal(word, &v)) {
      *error = word.empty() ? "an empty value in the list" : std::string(word) + " is not a number";
      return false;
    }
    // Tested before the push, so exactly kMaxAxisValues values are accepted and the next one is
    // refused.
    if (values->size() >= kMaxAxisValues) {
      *error = "a list of more than " + std::to_string(kMaxAxisValues) + " values";
      return false;
    }
    values->push_back(v);
  }
  return true;
}

}  // namespace

bool ParseScanAxis(std::string_view text, ScanAxis* axis, std::string* error) {
  // Doubles as the success flag: the axis is accepted below only if this is still empty, so every
  // step that fails must leave words in it.
  std::string problem;
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    problem = "give NAME=V1,V2,... or NAME=FROM:TO:COUNT[:log], for example P=1:10:10";
  } else if (const ParameterItem* item = FindItemByName(text.substr(0, equals), &problem)) {
    const std::string_view valuesText = text.substr(equals + 1);
    std::vector<double> values;
    const bool ok = valuesText.find(':') != std::string_view::npos
                        ? ParseRange(*item, valuesText, &values, &problem)
                        : ParseList(valuesText, &values, &problem);
    if (ok) {
      // The inner values of a range are tested too, not just its ends: im=1:10:3 has whole ends
      // but 5.5 in the middle.
      for (double v : values) {
        if (!FieldHolds(*item, v, &problem)) {
          char number[kShortestMaxLength + 1];
          FormatShortest(number, sizeof number, v);
          problem = std::string(number) + ": " + problem;
          break;
        }
      }
    }
    if (problem.empty()) {
      axis->item = item;
      axis->values = std::move(values);
      // The text has parsed by now, so a colon means a range and the ending ":log" means its
      // four-part form. The size test keeps the subtraction from wrapping below zero.
      axis->logarithmic = valuesText.size() > 4 && valuesText.find(':') != std::string_view::npos &&
                          valuesText.substr(valuesText.size() - 4) == ":log";
      return true;
    }
  }
  *error = "--vary " + std::string(text) + ": " + problem;
  return false;
}

bool ParseScanShard(std::string_view text, ScanShard* shard, std::string* error) {
  const size_t slash = text.find('/');
  ScanShard s;
  if (slash == std::string_view::npos || !ParseCount(text.substr(0, slash), &s.part) ||
      !ParseCount(text.substr(slash + 1), &s.parts) || s.parts < 1 || s.part < 1 ||
      s.part > s.parts) {
    *error = "--shard " + std::string(text) + ": give K/N with 1 <= K <= N, for example 2/4";
    return false;
  }
  *shard = s;
  return true;
}

bool ScanGrid::Make(std::vector<ScanAxis> axes, ScanGrid* grid, std::string* error) {
  if (axes.empty() || axes.size() > kMaxScanAxes) {
    *error = "a scan varies one to three parameters (--vary NAME=VALUES)";
    return false;
  }
  // Axes read by ParseScanAxis have at most 1000000 values, so three of them give at most 10^18,
  // which fits 64 bits.
  uint64_t size = 1;
  for (size_t i = 0; i < axes.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const ItemStore a = axes[i].item->store, b = axes[j].item->store;
      if (axes[i].item == axes[j].item) {
        *error = std::string("--vary ") + axes[i].item->name + " is given twice";
        return false;
      }
      if ((a == ItemStore::kAbundance1 && b == ItemStore::kAbundance2) ||
          (a == ItemStore::kAbundance2 && b == ItemStore::kAbundance1)) {
        *error = "vary ksi1 or ksi2, not both: setting one sets the other to one minus it";
        return false;
      }
    }
    size *= axes[i].values.size();
  }
  grid->axes_ = std::move(axes);
  grid->size_ = size;
  return true;
}

// Reads the index as a number with one digit per axis, the last axis being the lowest digit. With
// axes of 2, 3 and 2 values, index 7 gives positions 1, 0 and 1, from the first axis to the last.
void ScanGrid::ValuesAt(uint64_t index, double* values) const {
  for (size_t i = axes_.size(); i-- > 0;) {
    const uint64_t n = axes_[i].values.size();
    values[i] = axes_[i].values[index % n];
    index /= n;
  }
}

uint64_t ScanGrid::ShardSize(const ScanShard& shard) const {
  // The size is (size_ - first) / parts rounded up: 30 setups in 4 parts give part 2 the count (29
  // + 3) / 4 = 8, indexes 1 to 29. A part that starts past the end holds none, and testing that
  // first keeps the unsigned subtraction from wrapping.
  const uint64_t first = shard.part - 1;
  return first >= size_ ? 0 : (size_ - first + shard.parts - 1) / shard.parts;
}

}  // namespace micropinch
