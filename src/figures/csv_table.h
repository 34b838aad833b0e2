#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace micropinch {

// A CSV file of the program's (a run's --csv, a scan's --output) read back for a figure:
// the header's names and every column as numbers. A field that is empty or not a number
// (a scan's stop text) is NaN. Fields may be quoted as RFC 4180 quotes them; lines end in
// LF or CR LF; a torn last line (no line end) is left out, as a scan cut short leaves it.
struct CsvTable {
  std::vector<std::string> names;
  std::vector<std::vector<double>> columns;  // one a name, each as long as the rows

  // The column of `name`, or -1.
  int Find(std::string_view name) const;
  size_t rows() const { return columns.empty() ? 0 : columns[0].size(); }
};

// Reads `text` (the file `name`, for the messages). False with one line in *error when
// it has no header or a line has another number of fields than the header
// ("run.csv:7: 3 fields, the header has 40").
bool ParseCsvTable(std::string_view text, const std::string& name, CsvTable* table,
                   std::string* error);

// The names joined by ", ", for a message that lists them.
std::string JoinNames(const std::vector<std::string>& names);

}  // namespace micropinch
