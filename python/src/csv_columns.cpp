/*
 * Turns CSV text arriving in pieces of any size into typed columns. Feed cuts the text at line
 * feeds, keeping an unfinished tail in pending_ for the next call, and hands each line to
 * TakeLine. The first line names the columns; later ones add one entry to every column, which
 * stays numeric until a field fails to parse and is then text for good.
 */
#include "csv_columns.h"

#include <charconv>
#include <cmath>

#include "console/number_format.h"

namespace micropinch {

namespace {

// Splits one line into its fields, quotes taken off.
void SplitFields(std::string_view line, std::vector<std::string>* fields) {
  fields->clear();
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes a comma is data and a doubled quote stands for one: "a,""b" gives a,"b.
      if (c != '"') {
        field += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields->push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it, so "a," gives two fields and an empty line one empty
  // field.
  fields->push_back(std::move(field));
}

// The whole field as a double, or false.
bool ReadNumber(const std::string& field, double* value) {
  const char* end = field.data() + field.size();
  const std::from_chars_result r = std::from_chars(field.data(), end, *value);
  // Both tests are needed: "12kA" parses but stops before the k, and "1e999" is consumed whole but
  // out of range.
  return r.ec == std::errc() && r.ptr == end;
}

// A numeric column becomes a text column: its fields as they were written, the
// shortest decimal of each number.
void MakeText(CsvColumns::Column& column) {
  column.texts.reserve(column.numbers.size() + 1);
  char text[kShortestMaxLength + 1];
  for (size_t i = 0; i < column.numbers.size(); ++i) {
    if (column.empty[i]) {
      column.texts.emplace_back();
    } else {
      const int n = FormatShortest(text, sizeof text, column.numbers[i]);
      column.texts.emplace_back(text, static_cast<size_t>(n));
    }
  }
  column.numeric = false;
  column.numbers.clear();
  column.empty.clear();
}

}  // namespace

bool CsvColumns::Feed(std::string_view lines, std::string* error) {
  while (!failed_ && !lines.empty()) {
    const size_t end = lines.find('\n');
    if (end == std::string_view::npos) {
      pending_.append(lines);
      break;
    }
    bool taken;
    if (pending_.empty()) {
      taken = TakeLine(lines.substr(0, end), error);
    } else {
      pending_.append(lines.substr(0, end));
      taken = TakeLine(pending_, error);
      pending_.clear();
    }
    // Failure is sticky: later calls return false without touching the error text.
    failed_ = !taken;
    lines.remove_prefix(end + 1);
  }
  return !failed_;
}

bool CsvColumns::TakeLine(std::string_view line, std::string* error) {
  SplitFields(line, &fields_);
  if (!header_) {
    for (std::string& name : fields_) columns_.push_back(Column{std::move(name), true, {}, {}, {}});
    header_ = true;
    return true;
  }
  if (fields_.size() != columns_.size()) {
    *error = "line " + std::to_string(rows_ + 2) + " has " + std::to_string(fields_.size()) +
             " fields, the header " + std::to_string(columns_.size());
    return false;
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    Column& column = columns_[i];
    double value = NAN;
    // MakeText converts only the earlier rows and clears numeric, so the test below then stores
    // this field as text.
    if (column.numeric && !fields_[i].empty() && !ReadNumber(fields_[i], &value)) MakeText(column);
    if (column.numeric) {
      column.numbers.push_back(value);
      column.empty.push_back(fields_[i].empty());
    } else {
      column.texts.push_back(std::move(fields_[i]));
    }
  }
  ++rows_;
  return true;
}

}  // namespace micropinch
