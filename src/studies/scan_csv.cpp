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

}  // namespace

std::string ScanHeader(const ScanGrid& grid) {
  std::string header = "index";
  for (const ScanAxis& axis : grid.axes()) {
    header += ',';
    header += axis.item->name;
    if (axis.item->unit[0] != '\0') {
      header += '_';
      header += axis.item->unit;
    }
  }
  header +=
      ",stop_code,stop,rows,final_time_us,peak_current_A,min_radius_cm,min_radius_time_us,"
      "max_Te_eV,max_Ne_per_cm3,max_Ni_per_cm,trapped,Qrad_T1_J,netau_T1_s_per_cm3,Qrad_T2_J,"
      "netau_T2_s_per_cm3\n";
  return header;
}

void FormatScanLine(uint64_t index, const double* values, const ScanGrid& grid,
                    const SetupOutcome& o, std::string* line) {
  line->clear();
  Integer(line, index);
  for (size_t i = 0; i < grid.axes().size(); ++i) {
    line->push_back(',');
    Number(line, values[i]);
  }
  line->push_back(',');
  if (!o.refusal.empty()) {
    line->append("0,");
    Text(line, "cannot run: " + o.refusal);
    line->append(13, ',');  // the 13 outcome columns after it, empty
    line->push_back('\n');
    return;
  }
  Integer(line, static_cast<uint64_t>(o.stopCode));
  line->push_back(',');
  Text(line, o.stopReason);
  line->push_back(',');
  Integer(line, static_cast<uint64_t>(o.rows));
  const double numbers[] = {o.finalTime * 1e6,     o.peakCurrent,    o.minRadius,
                            o.minRadiusTime * 1e6, o.maxTemperature, o.maxElectronDensity,
                            o.maxLinearIonDensity};
  for (double v : numbers) {
    line->push_back(',');
    Number(line, v);
  }
  line->append(o.trapped ? ",1" : ",0");
  for (double v : {o.radEnergy1, o.neTau1, o.radEnergy2, o.neTau2}) {
    line->push_back(',');
    Number(line, v);
  }
  line->push_back('\n');
}

namespace {

// The outcome's columns after the axes: stop_code, stop, rows, 7 numbers, trapped, 4
// numbers.
constexpr size_t kOutcomeFields = 15;

bool IsWhole(std::string_view field) {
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
  return std::string_view(text, static_cast<size_t>(n)) == field;
}

// A text field as Text writes it: quoted exactly when it must be, quotes doubled.
bool IsText(std::string_view field, std::string_view* text, std::string* unquoted) {
  if (field.empty() || field[0] != '"') {
    *text = field;
    return field.find_first_of(",\"\r\n") == std::string_view::npos;
  }
  if (field.size() < 2 || field.back() != '"') return false;
  unquoted->clear();
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    if (field[i] == '"') {
      if (i + 2 >= field.size() || field[i + 1] != '"') return false;
      ++i;
    }
    unquoted->push_back(field[i]);
  }
  *text = *unquoted;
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
        if (end + 1 < line.size() && line[end + 1] == '"') {
          end += 2;
          continue;
        }
        ++end;
        break;
      }
      if (end < line.size() && line[end] != ',') return false;
    } else {
      end = std::min(line.find(',', at), line.size());
    }
    fields->push_back(line.substr(at, end - at));
    if (end == line.size()) return true;
    at = end + 1;
  }
}

std::string Shown(std::string_view field) {
  constexpr size_t kLongest = 40;
  return "\"" + std::string(field.substr(0, kLongest)) + (field.size() > kLongest ? "...\"" : "\"");
}

}  // namespace

ScanLineCheck::ScanLineCheck(std::string_view header) {
  if (header.ends_with('\n')) header.remove_suffix(1);
  for (size_t at = 0;;) {
    const size_t comma = header.find(',', at);
    names_.emplace_back(header.substr(at, comma - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
}

bool ScanLineCheck::Check(std::string_view line, std::string* problem) const {
  if (line.ends_with('\r')) {
    *problem = "ends in a carriage return; the scan ends its lines with a line feed alone";
    return false;
  }
  std::vector<std::string_view>& fields = fields_;
  if (!SplitFields(line, &fields)) {
    *problem = "has a quoted field that does not end";
    return false;
  }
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
    if (i == code + 10) {
      if (fields[i] != "0" && fields[i] != "1") return wrong(i, "0 or 1");
    } else if (!IsShortest(fields[i])) {
      return wrong(i, kNumber);
    }
  }
  return true;
}

}  // namespace micropinch
