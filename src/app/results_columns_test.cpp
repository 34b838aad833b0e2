#include "app/results_columns.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/step_interval.h"

namespace micropinch {

namespace {

// Rows of a deuterium run after every im steps, as the run loop gives them.
struct Rows {
  explicit Rows(int count) {
    DeriveMixtureAndCircuit(params, state);
    InitializeState(params, state);
    StartEnergyAccounts(params, state, *table.energyAccounts());
    StartEnergyAccounts(params, state, accounts.energy());
    for (int i = 0; i < count; ++i) {
      StepInterval(params, state, params.im, [&](const PinchState& s) {
        AccountEnergyStep(params, s, *table.energyAccounts());
        AccountEnergyStep(params, s, accounts.energy());
      });
      table.Row(state, 1.5 + i);
      // What the CSV makes of the same row, by its own columns' functions.
      const CsvRow row = accounts.Next(state, 1.5 + i);
      for (const CsvColumn& c : ResultsCsvColumns()) expected.push_back(c.value(row));
      if (i == 0) first = table.values().data();
    }
  }
  PinchParameters params = DeuteriumFocusSetup();
  PinchState state;
  ResultsColumns table{5};
  CsvRowAccounts accounts;
  std::vector<double> expected;
  const double* first = nullptr;
};

TEST(ResultsColumns, EveryRowsValuesOfTheCsvsColumnsInReservedRoom) {
  Rows rows(5);
  EXPECT_EQ(rows.table.columns(), ResultsCsvColumns().size());
  ASSERT_EQ(rows.table.rows(), 5u);
  // The same bits as the CSV's column functions give, row by row.
  const size_t columns = rows.table.columns();
  ASSERT_EQ(rows.table.values().size(), rows.expected.size());
  for (size_t i = 0; i < rows.expected.size(); ++i) {
    EXPECT_EQ(std::memcmp(&rows.table.values()[i], &rows.expected[i], sizeof(double)), 0)
        << ResultsCsvColumns()[i % columns].name << " row " << i / columns;
  }
  EXPECT_NE(rows.table.lastBalance().bank, 0);
  // Five rows fit the room taken ahead: no row moved the values.
  EXPECT_EQ(rows.table.values().data(), rows.first);
}

}  // namespace

}  // namespace micropinch
