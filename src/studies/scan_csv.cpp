/*
 * Writes the header and lines of a scan's CSV and checks that a given line is spelled exactly as
 * the writer would spell it. kOutcomeColumns drives both the header and the values, so names and
 * fields keep one order. The checker takes the column names from a header but knows the kinds of
 * the outcome columns by their position after the axes. A change to the table therefore has to be
 * carried into kOutcomeFields and the offsets in Check as well.
 */
#include "studies/scan_csv.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "console/number_format.h"

namespace micropinch {

namespace {

void Number(std::string* line, double value) {
  char text[kShortestMaxLength + 1];
  const int n = FormatShortest(text, sizeof text, value);
  line->append(text, static_cast<size_t>(n));
}

void Integer(std::string* line, uint64_t value) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
  char text[24];
  line->append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A text field, quoted when it holds a comma, a quote or a line end (RFC 4180).
void Text(std::string* line, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line->append(text);
    return;
  }
  line->push_back('"');
  for (char c : text) {
    if (c == '"') line->push_back('"');
    line->push_back(c);
  }
  line->push_back('"');
}

// The first two entries must stay stop_code and stop, since a refused setup's line writes those
// two by hand and leaves the others empty. Integers pass through a double and so are exact up to
// 2^53. The factors 1e6 turn seconds into microseconds: 1.5e-6 is written as 1.5.
constexpr ScanOutcomeColumn kOutcomeColumns[] = {
    {"stop_code", ScanOutcomeColumn::Kind::kInteger,
     [](const SetupOutcome& o) { return static_cast<double>(o.stopCode); }},
    {"stop", ScanOutcomeColumn::Kind::kText, nullptr},
    {"rows", ScanOutcomeColumn::Kind::kInteger,
     [](const SetupOutcome& o) { return static_cast<double>(o.rows); }},
    {"final_time_us", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.finalTime * 1e6; }},
    {"peak_current_A", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.peakCurrent; }},
    {"min_radius_cm", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.minRadius; }},
    {"min_radius_time_us", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.minRadiusTime * 1e6; }},
    {"max_Te_eV", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.maxTemperature; }},
    {"max_Ne_per_cm3", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.maxElectronDensity; }},
    {"max_Ni_per_cm", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.maxLinearIonDensity; }},
    {"trapped", ScanOutcomeColumn::Kind::kInteger,
     [](const SetupOutcome& o) { return o.trapped ? 1.0 : 0.0; }},
    {"Qrad_T1_J", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.radEnergy1; }},
    {"netau_T1_s_per_cm3", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.neTau1; }},
    {"Qrad_T2_J", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.radEnergy2; }},
    {"netau_T2_s_per_cm3", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.neTau2; }},
};

}  // namespace

std::span<const ScanOutcomeColumn> ScanOutcomeColumns() {
  return kOutcomeColumns;
}

std::string ScanRefusalText(const SetupOutcome& outcome) {
  return "cannot run: " + outcome.refusal;
}

std::string ScanHeader(const ScanGrid& grid) {
  std::string header = "index";
  for (const ScanAxis& axis : grid.axes()) {
    header += ',';
    header += axis.item->name;
    // An axis without a unit gets its bare name, with no trailing underscore: "ksi2" beside
    // "P_torr".
    if (axis.item->unit[0] != '\0') {
      header += '_';
      header += axis.item->unit;
    }
  }
  for (const ScanOutcomeColumn& column : kOutcomeColumns) {
    header += ',';
    header += column.name;
  }
  header += '\n';
  return header;
}

// Replaces whatever *line held, so one string can serve for many lines. `values` must hold one
// number for each axis, in the order of grid.axes(). A non-empty refusal decides the form of the
// line, and the outcome's other members are then not read.
void FormatScanLine(uint64_t index, const double* values, const ScanGrid& grid,
                    const SetupOutcome& o, std::string* line) {
  line->clear();
  Integer(line, index);
  for (size_t i = 0; i < grid.axes().size(); ++i) {
    line->push_back(',');
    Number(line, values[i]);
  }
  if (!o.refusal.empty()) {
    // Stop code 0 and the reasons; the columns after the stop empty.
    line->append(",0,");
    Text(line, ScanRefusalText(o));
    // Each comma opens one empty field: 15 columns less stop_code and stop make 13, so a refused
    // line has as many fields as the header.
    line->append(std::size(kOutcomeColumns) - 2, ',');
    line->push_back('\n');
    return;
  }
  for (const ScanOutcomeColumn& column : kOutcomeColumns) {
    line->push_back(',');
    switch (column.kind) {
      case ScanOutcomeColumn::Kind::kInteger:
        // The value must not be negative, as the cast to an unsigned type would be undefined.
        Integer(line, static_cast<uint64_t>(column.value(o)));
        break;
      case ScanOutcomeColumn::Kind::kNumber:
        Number(line, column.value(o));
        break;
      case ScanOutcomeColumn::Kind::kText:
        Text(line, o.stopReason);
        break;
    }
  }
  line->push_back('\n');
}

namespace {

// The outcome's columns after the axes: stop_code, stop, rows, 7 numbers, trapped, 4
// numbers.
constexpr size_t kOutcomeFields = 15;

bool IsWhole(std::string_view field) {
  // Twenty digits are the most a uint64_t can need; "0" passes but "017" does not. A larger value
  // of 20 digits is caught by from_chars, which also takes no sign for an unsigned type.
  if (field.empty() || field.size() > 20 || (field[0] == '0' && field.size() > 1)) return false;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && end == field.data() + field.size();
}

bool IsShortest(std::string_view field) {
  if (field.empty() || field.size() > static_cast<size_t>(kShortestMaxLength)) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return false;
  char text[kShortestMaxLength + 1];
  const int n = FormatShortest(text, sizeof text, value);
  // Compares spellings, not values: "0.10" reads as 0.1, is written back as "0.1" and so fails.
  // Comparing text also lets "nan" pass, though a NaN equals nothing.
  return std::string_view(text, static_cast<size_t>(n)) == field;
}

// A text field as Text writes it: quoted exactly when it must be, quotes doubled.
bool IsText(std::string_view field, std::string_view* text, std::string* unquoted) {
  // *text views the field itself here but *unquoted in the quoted case, so both the line and that
  // string must outlive its use.
  if (field.empty() || field[0] != '"') {
    *text = field;
    return field.find_first_of(",\"\r\n") == std::string_view::npos;
  }
  if (field.size() < 2 || field.back() != '"') return false;
  unquoted->clear();
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    if (field[i] == '"') {
      // A quote inside must have its partner before the closing quote: "a""" holds a and one
      // quote, while in "a"" the partner would be the closing quote itself.
      if (i + 2 >= field.size() || field[i + 1] != '"') return false;
      ++i;
    }
    unquoted->push_back(field[i]);
  }
  *text = *unquoted;
  // Quotes around a text that needs none are refused, since Text would not have written them.
  return unquoted->find_first_of(",\"\r\n") != std::string::npos;
}

// The line's fields, a quoted field whole; false when a quoted field does not end.
bool SplitFields(std::string_view line, std::vector<std::string_view>* fields) {
  fields->clear();
  size_t at = 0;
  while (true) {
    size_t end;
    if (at < line.size() && line[at] == '"') {
      end = at + 1;
      while (true) {
        end = line.find('"', end);
        if (end == std::string_view::npos) return false;
        // A doubled quote belongs to the field, so the search goes on behind the pair; a single
        // one closes it.
        if (end + 1 < line.size() && line[end + 1] == '"') {
          end += 2;
          continue;
        }
        ++end;
        break;
      }
      // Only a comma or the line's end may follow a closing quote.
      if (end < line.size() && line[end] != ',') return false;
    } else {
      end = std::min(line.find(',', at), line.size());
    }
    fields->push_back(line.substr(at, end - at));
    // A trailing comma leaves `at` at the line's size, and the next round adds one empty field:
    // "5," gives two.
    if (end == line.size()) return true;
    at = end + 1;
  }
}

// Cuts the field after 40 characters, so that a damaged line cannot swell the message.
std::string Shown(std::string_view field) {
  constexpr size_t kLongest = 40;
  // Appended to, not a sum of strings: GCC 12's optimiser draws a false -Wrestrict from
  // the insert at the front that the latter becomes.
  std::string shown(1, '"');
  shown += field.substr(0, kLongest);
  shown += field.size() > kLongest ? "...\"" : "\"";
  return shown;
}

}  // namespace

ScanLineCheck::ScanLineCheck(std::string_view header) {
  if (header.ends_with('\n')) header.remove_suffix(1);
  for (size_t at = 0;;) {
    const size_t comma = header.find(',', at);
    // After the last comma the count is larger than what is left, and substr then takes the rest.
    // Names are split at each comma, without regard to quotes.
    names_.emplace_back(header.substr(at, comma - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
}

bool ScanLineCheck::Check(std::string_view line, std::string* problem) const {
  // Tested before the split, as the carriage return would otherwise be reported as part of the
  // last field.
  if (line.ends_with('\r')) {
    *problem = "ends in a carriage return; the scan ends its lines with a line feed alone";
    return false;
  }
  // The member is reused to spare an allocation per line. Its views point into `line` and mean
  // nothing once that is gone, and threads that check at the same time need an object each.
  std::vector<std::string_view>& fields = fields_;
  if (!SplitFields(line, &fields)) {
    *problem = "has a quoted field that does not end";
    return false;
  }
  // The second condition keeps the subtraction for `axes` from wrapping. With 18 names there are
  // 18 - 1 - 15 = 2 axes, and stop_code is field 3.
  if (fields.size() != names_.size() || names_.size() < 1 + kOutcomeFields) {
    *problem = "has " + std::to_string(fields.size()) + " fields; the scan writes " +
               std::to_string(names_.size());
    return false;
  }
  auto wrong = [&](size_t i, const char* what) {
    *problem = "has " + names_[i] + " " + Shown(fields[i]) + "; the scan writes " + what + " there";
    return false;
  };
  constexpr const char* kWhole = "a whole number without leading zeros";
  constexpr const char* kNumber = "a number in its shortest form";
  const size_t axes = names_.size() - 1 - kOutcomeFields;
  if (!IsWhole(fields[0])) return wrong(0, kWhole);
  for (size_t i = 1; i <= axes; ++i) {
    if (!IsShortest(fields[i])) return wrong(i, kNumber);
  }
  const size_t code = axes + 1;
  std::string unquoted;
  std::string_view stop;
  if (!IsWhole(fields[code])) return wrong(code, kWhole);
  if (!IsText(fields[code + 1], &stop, &unquoted))
    return wrong(code + 1, "a text quoted when it holds a comma, a quote or a line end");
  // The code has passed IsWhole, so "0" is the only spelling of zero left to compare with.
  if (fields[code] == "0") {
    if (!stop.starts_with("cannot run: "))
      return wrong(code + 1, "\"cannot run: \" and the reasons");
    for (size_t i = code + 2; i < fields.size(); ++i) {
      if (!fields[i].empty()) return wrong(i, "nothing for a setup that cannot run");
    }
    return true;
  }
  if (!IsWhole(fields[code + 2])) return wrong(code + 2, kWhole);
  for (size_t i = code + 3; i < fields.size(); ++i) {
    // Counting from stop_code at 0, rows is 2, the seven numbers are 3 to 9 and trapped is 10.
    if (i == code + 10) {
      if (fields[i] != "0" && fields[i] != "1") return wrong(i, "0 or 1");
    } else if (!IsShortest(fields[i])) {
      return wrong(i, kNumber);
    }
  }
  return true;
}

}  // namespace micropinch
