#pragma once

#include <string>
#include <vector>

#include "figures/csv_table.h"
#include "figures/figure.h"

namespace micropinch {

// The figure of a run's CSV file (--batch --csv): each asked-for column against the
// column time_us, one panel each, stacked, sharing the time axis, in the style of the
// other figures (prefixed units, round ticks). At most kMaxColumnPanels columns.
inline constexpr size_t kMaxColumnPanels = 8;
inline constexpr const char* kRunTimeColumn = "time_us";

// False with one line in *error when a column is not in the table (naming it and
// listing the table's columns), none or too many are asked for, or the table has no
// time column. `fileName` is named in the title and the messages.
bool ColumnsFigure(const CsvTable& table, const std::vector<std::string>& columns,
                   const std::string& fileName, Figure* figure, std::string* error);

}  // namespace micropinch
