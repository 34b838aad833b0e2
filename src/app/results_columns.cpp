/*
 * Flattens each table row into doubles through the CSV's own column functions.
 */
#include "app/results_columns.h"

namespace micropinch {

ResultsColumns::ResultsColumns(size_t reservedRows) : columnCount_(ResultsCsvColumns().size()) {
  values_.reserve(reservedRows * columnCount_);
}

void ResultsColumns::Row(const PinchState& state, double bennettRatio) {
  // Next advances the cumulated ne*tau, so a second call would count the row twice.
  const CsvRow row = accounts_.Next(state, bennettRatio);
  lastBalance_ = row.energy;
  for (const CsvColumn& c : ResultsCsvColumns()) values_.push_back(c.value(row));
}

}  // namespace micropinch
