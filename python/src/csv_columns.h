#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace micropinch {

// The columns of a CSV text as the program writes its tables (the run's --csv file, the
// scan's lines): a header line of names, then lines of fields, comma separated, a field
// with a comma or a quote in quotes (RFC 4180), LF line ends. A column whose every field
// is a number (or empty) is numeric: each number is read back as the double it was
// written from (the program writes the shortest decimal that reads back as the same
// double), an empty field as NaN; any other column keeps its fields as text.
class CsvColumns {
 public:
  struct Column {
    std::string name;
    bool numeric = true;
    std::vector<double> numbers;     // while numeric
    std::vector<std::string> texts;  // once not numeric: every field as written
    std::vector<bool> empty;         // while numeric: which fields were empty
  };

  // Takes the next whole lines of the text, the header first. False with the reason at
  // a line whose field count differs from the header's; nothing more is then taken.
  bool Feed(std::string_view lines, std::string* error);

  const std::vector<Column>& columns() const { return columns_; }
  size_t rows() const { return rows_; }

 private:
  bool TakeLine(std::string_view line, std::string* error);

  bool header_ = false;
  bool failed_ = false;
  std::string pending_;  // a line not yet ended
  std::vector<Column> columns_;
  std::vector<std::string> fields_;
  size_t rows_ = 0;
};

}  // namespace micropinch
