#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "app/results_csv.h"
#include "app/run_simulation.h"
#include "model/energy_accounts.h"
#include "model/pinch_state.h"

namespace micropinch {

// The results table in memory for a program that embeds micropinch: every row's values of
// the CSV's columns (ResultsCsvColumns, in their order), the doubles themselves, which
// are the ones the CSV's shortest decimals read back as. Row-major: row r's value of
// column c is values()[r * columns() + c].
//
// Room for `reservedRows` rows is taken when it is made, so that rows up to there cost
// the run loop no allocation (a run writes at most kPlotSeriesCapacity + 1 rows: the row
// that finds the plot store full is still a row).
class ResultsColumns : public TableRowObserver {
 public:
  explicit ResultsColumns(size_t reservedRows);

  void Row(const PinchState& state, double bennettRatio) override;
  EnergyAccounts* energyAccounts() override { return &accounts_.energy(); }

  size_t columns() const { return columnCount_; }
  size_t rows() const { return columnCount_ == 0 ? 0 : values_.size() / columnCount_; }
  std::span<const double> values() const { return values_; }
  const EnergyAccounts& energy() const { return accounts_.energy(); }
  // The energy balance of the last row (all zero before one).
  const EnergyBalance& lastBalance() const { return lastBalance_; }

 private:
  size_t columnCount_;
  std::vector<double> values_;
  CsvRowAccounts accounts_;
  EnergyBalance lastBalance_;
};

}  // namespace micropinch
