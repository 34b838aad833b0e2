/*
 * Turns CSV text held in memory into columns of doubles. ParseCsvTable cuts the text into lines,
 * takes the first as the names and sends the fields of the later ones through Number, so a field
 * that does not parse becomes NaN and not an error. A missing header or a differing number of
 * fields makes it fail.
 */
#include "figures/csv_table.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace micropinch {

namespace {

// The fields of one line (without its line end), quotes taken off.
std::vector<std::string> Fields(std::string_view line) {
  // One field is there from the start, so an empty line gives one empty field and two commas give
  // three fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one quote; stepping over the second keeps it from
      // closing the field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back().push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

double Number(const std::string& field) {
  double value = 0;
  const char* begin = field.data();
  const char* end = field.data() + field.size();
  // from_chars takes no leading plus, so it is stepped over.
  if (begin != end && *begin == '+') ++begin;
  const auto [stop, ec] = std::from_chars(begin, end, value);
  // The number must fill the whole field: "12 cm" stops early and gives NaN, as do an overflow and
  // "inf".
  if (field.empty() || ec != std::errc() || stop != end || !std::isfinite(value))
    return std::numeric_limits<double>::quiet_NaN();
  return value;
}

}  // namespace

int CsvTable::Find(std::string_view name) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

bool ParseCsvTable(std::string_view text, const std::string& name, CsvTable* table,
                   std::string* error) {
  *table = CsvTable{};
  size_t at = 0, lineNumber = 0;
  bool header = true;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;  // a torn last line
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (header) {
      table->names = Fields(line);
      table->columns.resize(table->names.size());
      header = false;
      continue;
    }
    if (line.empty()) continue;
    const std::vector<std::string> fields = Fields(line);
    // Checked before any value is pushed, so the columns stay equally long even when a bad line
    // ends the reading.
    if (fields.size() != table->names.size()) {
      *error = name + ":" + std::to_string(lineNumber) + ": " + std::to_string(fields.size()) +
               " fields, the header has " + std::to_string(table->names.size());
      return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) table->columns[i].push_back(Number(fields[i]));
  }
  if (header) {
    *error = name + ": no header line";
    return false;
  }
  return true;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

}  // namespace micropinch
