#pragma once

#include <string>
#include <vector>

#include "figures/csv_table.h"
#include "figures/figure.h"
#include "studies/scan_grid.h"

namespace micropinch {

// The figure of a scan, drawn from its file read back (scan_csv.h): one column's value
// over the grid. One varied parameter: the value against it, a line through the setups'
// points. Two: a map of cells coloured by the value (viridis) with a colour bar, the
// first parameter across, the second up. Three: such a map for each value of the third
// (at most kMaxScanPanels), one colour scale for all. An axis of a logarithmic range
// (FROM:TO:COUNT:log) is logarithmic. Setups without the value (the model cannot run
// them, or a shard's file lacks them) are gaps in the line and grey cells.
inline constexpr size_t kMaxScanPanels = 16;
// The column shown when none is named.
inline constexpr const char* kDefaultScanFigureValue = "peak_current_A";

// The columns a scan's figure can show: those of the scan's header after the varied
// parameters, but the stop's text.
std::vector<std::string> ScanFigureValues(const ScanGrid& grid);

// The figure of the column `valueName` of the scan `grid`, from `table` (its file, named
// `fileName` in the title). False with one line in *error when the column is not one of
// ScanFigureValues, no setup has a value of it, or the third parameter has more values
// than kMaxScanPanels.
bool ScanFigure(const ScanGrid& grid, const CsvTable& table, const std::string& valueName,
                const std::string& fileName, Figure* figure, std::string* error);

// Reads the scan's file `csvPath`, makes its figure of `valueName` and writes it to
// `figurePath` (draw_figure.h). False with the reason in *error.
bool WriteScanFigure(const ScanGrid& grid, const std::string& csvPath, const std::string& valueName,
                     const std::string& figurePath, std::string* error);

}  // namespace micropinch
