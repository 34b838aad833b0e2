#include "studies/current_trace.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "console/number_format.h"
#include "host/file_read.h"

namespace micropinch {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The fields of a line: a comma or a semicolon separates (with any blanks around it),
// else a run of blanks and tabs. An empty field between two commas stays a field; the
// double quotes around a field (as spreadsheets write them) are taken off.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  line = Trim(line);
  if (line.empty()) return fields;
  const bool marked = line.find_first_of(",;") != std::string_view::npos;
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    const bool end = i == line.size();
    const bool separator = !end && (marked ? (line[i] == ',' || line[i] == ';') : IsBlank(line[i]));
    if (!end && !separator) continue;
    std::string_view field = Trim(line.substr(start, i - start));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
      field = Trim(field.substr(1, field.size() - 2));
    if (marked || !field.empty()) fields.push_back(field);
    start = i + 1;
  }
  return fields;
}

enum class Number { kFine, kNotANumber, kNotFinite };

Number ReadNumber(std::string_view text, double* value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return Number::kNotANumber;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  if (ptr != end) return Number::kNotANumber;
  if (ec == std::errc::result_out_of_range) return Number::kNotFinite;
  if (ec != std::errc()) return Number::kNotANumber;
  return std::isfinite(*value) ? Number::kFine : Number::kNotFinite;
}

// The unit a header field ends in: after the last '_' or '/', inside the last (...) or
// [...], or the whole field.
std::string_view FieldUnit(std::string_view field) {
  field = Trim(field);
  if (!field.empty() && (field.back() == ')' || field.back() == ']')) {
    const char open = field.back() == ')' ? '(' : '[';
    const size_t at = field.rfind(open);
    if (at != std::string_view::npos) return Trim(field.substr(at + 1, field.size() - at - 2));
  }
  const size_t at = field.find_last_of("_/");
  if (at != std::string_view::npos) return Trim(field.substr(at + 1));
  return field;
}

// The units a preamble line names, or factors of 0.
TraceUnits HeaderUnits(std::string_view line) {
  line = Trim(line);
  while (!line.empty() && line.front() == '#') line.remove_prefix(1);
  const std::vector<std::string_view> fields = SplitFields(line);
  TraceUnits units;
  if (fields.size() != 2) return units;
  const double time = TimeUnitFactor(FieldUnit(fields[0]));
  const double current = CurrentUnitFactor(FieldUnit(fields[1]));
  if (time > 0 && current > 0) units = {time, current};
  return units;
}

std::string Shown(std::string_view text) {
  constexpr size_t kLongest = 40;
  // Appended to, not a literal plus a string: GCC 12's optimiser draws a false
  // -Wrestrict from the insert at the front that the latter becomes.
  std::string shown(1, '"');
  shown += text.substr(0, kLongest);
  shown += text.size() > kLongest ? "...\"" : "\"";
  return shown;
}

}  // namespace

double TimeUnitFactor(std::string_view unit) {
  if (unit == "s") return 1;
  if (unit == "ms") return 1e-3;
  if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") return 1e-6;
  if (unit == "ns") return 1e-9;
  return 0;
}

double CurrentUnitFactor(std::string_view unit) {
  if (unit == "A") return 1;
  if (unit == "mA") return 1e-3;
  if (unit == "kA") return 1e3;
  if (unit == "MA") return 1e6;
  return 0;
}

bool ParseTraceUnits(std::string_view text, TraceUnits* units, std::string* error) {
  const size_t comma = text.find(',');
  const std::string_view time = comma == std::string_view::npos ? text : text.substr(0, comma);
  const std::string_view current =
      comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  TraceUnits u{TimeUnitFactor(time), CurrentUnitFactor(current)};
  if (comma == std::string_view::npos || u.time == 0 || u.current == 0) {
    *error = "--trace-units " + std::string(text) +
             ": give TIME,CURRENT, the time in s, ms, us or ns and the current in A, mA, kA "
             "or MA (for example us,kA)";
    return false;
  }
  *units = u;
  return true;
}

bool ParseTrace(std::string_view text, std::string_view name, const TraceUnits& given,
                CurrentTrace* trace, std::string* error) {
  CurrentTrace t;
  TraceUnits header;
  std::vector<double> rawTimes, rawCurrents;
  int lineNumber = 0;
  auto fail = [&](int line, const std::string& what) {
    *error = name;  // appended to: see Shown
    if (line > 0) (*error += ':') += std::to_string(line);
    (*error += ": ") += what;
    return false;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty()) continue;
    const bool comment = line.front() == '#';
    if (comment && !rawTimes.empty()) continue;
    const std::vector<std::string_view> fields =
        comment ? std::vector<std::string_view>() : SplitFields(line);
    double values[2] = {0, 0};
    Number read[2] = {Number::kNotANumber, Number::kNotANumber};
    if (fields.size() == 2) {
      for (int i = 0; i < 2; ++i) read[i] = ReadNumber(fields[static_cast<size_t>(i)], &values[i]);
    }
    if (rawTimes.empty() && !(read[0] != Number::kNotANumber && read[1] != Number::kNotANumber)) {
      // Still the preamble: the last line that names two units is the header.
      const TraceUnits units = HeaderUnits(line);
      if (units.time > 0) header = units;
      continue;
    }
    if (fields.size() != 2) {
      return fail(lineNumber, std::to_string(fields.size()) +
                                  (fields.size() == 1 ? " value" : " values") +
                                  " where a time and a current are expected: " + Shown(line));
    }
    for (int i = 0; i < 2; ++i) {
      const char* what = i == 0 ? "time" : "current";
      if (read[i] == Number::kNotANumber)
        return fail(lineNumber, std::string("the ") + what + " " +
                                    Shown(fields[static_cast<size_t>(i)]) + " is not a number");
      if (read[i] == Number::kNotFinite)
        return fail(lineNumber, std::string("the ") + what + " " +
                                    Shown(fields[static_cast<size_t>(i)]) +
                                    " is not a finite number");
    }
    if (!rawTimes.empty() && !(values[0] > rawTimes.back())) {
      char before[kShortestMaxLength + 1], now[kShortestMaxLength + 1];
      before[FormatShortest(before, sizeof before, rawTimes.back())] = '\0';
      now[FormatShortest(now, sizeof now, values[0])] = '\0';
      return fail(lineNumber, std::string("the time ") + now +
                                  " does not increase (the point before is at " + before + ")");
    }
    rawTimes.push_back(values[0]);
    rawCurrents.push_back(values[1]);
    t.lines.push_back(lineNumber);
  }
  if (rawTimes.size() < kMinTracePoints) {
    return fail(0, "the trace has " + std::to_string(rawTimes.size()) + " point" +
                       (rawTimes.size() == 1 ? "" : "s") + "; a fit needs at least " +
                       std::to_string(kMinTracePoints));
  }
  const TraceUnits units = given.time > 0 && given.current > 0 ? given : header;
  if (units.time == 0) {
    return fail(0,
                "no header names the units of the columns; name them in the header "
                "(time_us,current_kA) or give --trace-units TIME,CURRENT (for example us,kA)");
  }
  t.times.resize(rawTimes.size());
  t.currents.resize(rawTimes.size());
  for (size_t i = 0; i < rawTimes.size(); ++i) {
    t.times[i] = rawTimes[i] * units.time;
    t.currents[i] = rawCurrents[i] * units.current;
  }
  *trace = std::move(t);
  return true;
}

bool ReadTraceFile(const std::string& path, const TraceUnits& given, CurrentTrace* trace,
                   std::string* error, int* errorNumber) {
  std::string text, reason;
  if (!ReadFileContents(path, &text, &reason, errorNumber)) {
    *error = "cannot read the trace " + path + ": " + reason;
    return false;
  }
  return ParseTrace(text, path, given, trace, error);
}

std::string FormatTrace(const CurrentTrace& trace, const std::vector<std::string>& note) {
  std::string text;
  for (const std::string& line : note) text += "# " + line + "\n";
  text += "time_us,current_A\n";
  char number[kShortestMaxLength + 1];
  for (size_t i = 0; i < trace.times.size(); ++i) {
    text.append(number,
                static_cast<size_t>(FormatShortest(number, sizeof number, trace.times[i] * 1e6)));
    text += ',';
    text.append(number,
                static_cast<size_t>(FormatShortest(number, sizeof number, trace.currents[i])));
    text += '\n';
  }
  return text;
}

}  // namespace micropinch
