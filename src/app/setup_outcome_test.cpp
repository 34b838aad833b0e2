/*
 * Checks RunSetup, which gives only a summary of a run, against the same setup run through
 * RunSimulation with the state of each row kept. TableRun does that whole run in its constructor
 * and receives the rows through the observer interface, so a test can read its fields at once.
 * Results that both sides compute are mostly compared bit for bit, which fails if one path does
 * its arithmetic differently. Further tests cover a full plot store, the energy balance, refused
 * setups and cancelling.
 */
#include "studies/setup_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/run_simulation.h"
#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "support/memory_byte_sink.h"
#include "support/scripted_console.h"

namespace micropinch {

namespace {

// A run of the same setup through the program's run loop, every row's state kept; with
// `energy`, the energy accounts kept as the batch run's table keeps them and the balance
// of the last row.
struct TableRun : ScriptedConsole, TableRowObserver {
  // Prepares the run in the order RunForScript uses, with the derived values in place before
  // InitializeState. Passing `this` in the context makes RunSimulation call Row while the
  // constructor is still running, which works because the members are built before its body
  // starts.
  explicit TableRun(const PinchParameters& p, bool energy = false) : params(p), keep(energy) {
    AllocatePlotSeries(plots);
    ComputeEscapeLogFactor(state);
    DeriveMixtureAndCircuit(params, state);
    InitializeState(params, state);
    TextStream out(&console);
    OutputChannels channels(params, out, &console, printer, resultsFile);
    channels.AttachScreen();
    RunContext run{params, state, console, out, channels, plots, 0, {}, this};
    end = RunSimulation(run);
  }
  void Row(const PinchState& s, double) override {
    // Stores a copy, because the run goes on changing the one state it works on.
    rows.push_back(s);
    // Overwritten at each row, so after the run it holds the balance of the last one.
    if (keep) last = BalanceOf(s, accounts);
  }
  // Null when no accounts are wanted, so that one class serves both kinds of run.
  EnergyAccounts* energyAccounts() override { return keep ? &accounts : nullptr; }

  PinchParameters params;
  PinchState state;
  PlotSeries plots;
  MemoryByteSink printer, resultsFile;
  RunEnd end;
  std::vector<PinchState> rows;
  bool keep;
  EnergyAccounts accounts;
  EnergyBalance last;
};

bool SameBits(double a, double b) {
  // Stricter than ==, which takes 0.0 and -0.0 for equal, and also usable for a NaN, which ==
  // never finds equal to itself.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The cancel flag for runs that are to finish: it stays false.
const std::atomic<bool> kGoOn{false};

TEST(SetupOutcome, TheRunOfTheTableWithoutTheTable) {
  for (const PinchParameters& setup :
       {DeuteriumFocusSetup(), IronVacuumSparkSetup(), TrappedIronSetup()}) {
    const SetupOutcome o = RunSetup(setup, kGoOn);
    const TableRun table(setup);
    ASSERT_EQ(o.refusal, "");
    ASSERT_EQ(table.end, RunEnd::kStopped);
    EXPECT_EQ(o.stopCode, table.state.stopCode);
    EXPECT_EQ(o.stopReason, StopMessage(table.state.stopCode));
    EXPECT_EQ(o.rows, static_cast<int>(table.rows.size()));
    EXPECT_TRUE(SameBits(o.finalTime, table.state.time));
    EXPECT_TRUE(SameBits(o.radEnergy1, table.state.radEnergy1));
    EXPECT_TRUE(SameBits(o.neTau1, table.state.neTau1));
    EXPECT_TRUE(SameBits(o.radEnergy2, table.state.radEnergy2));
    EXPECT_TRUE(SameBits(o.neTau2, table.state.neTau2));
    // The extremes are over every step, so the rows' own lie within them.
    for (const PinchState& row : table.rows) {
      EXPECT_GE(o.peakCurrent, row.current);
      EXPECT_LE(o.minRadius, row.radius);
      EXPECT_GE(o.maxTemperature, row.temperature);
      // The outcome's densities are 1e20 times the state's, so a row holding 0.5 is compared as
      // 5e19.
      EXPECT_GE(o.maxElectronDensity, row.electronDensity * 1e20);
      EXPECT_GE(o.maxLinearIonDensity, row.linearIonDensity * 1e20);
      // Tested one way only: trapping may occur in a step between two rows, so `trapped` without a
      // marked row is no error here.
      if (row.trappingMark == '+') {
        EXPECT_TRUE(o.trapped);
      }
    }
  }
}

// With a row after every step the rows are the steps: the extremes are the rows'.
TEST(SetupOutcome, ExtremesOfEveryStep) {
  PinchParameters setup = IronVacuumSparkSetup();
  setup.im = 1;
  const TableRun table(setup);
  ASSERT_EQ(table.end, RunEnd::kStopped);
  const SetupOutcome o = RunSetup(setup, kGoOn);
  // Finds the rows with the smallest and the largest value of a field. On ties minmax_element
  // gives the first smallest and the last largest: for radii 3, 1, 1, 2 it picks the second row.
  auto by = [&](auto field) {
    return std::minmax_element(
        table.rows.begin(), table.rows.end(),
        [&](const PinchState& a, const PinchState& b) { return field(a) < field(b); });
  };
  const auto radius = by([](const PinchState& s) { return s.radius; });
  EXPECT_TRUE(SameBits(o.minRadius, radius.first->radius));
  // Because the first smallest row is taken, a radius reached twice must be reported with its
  // earlier time.
  EXPECT_TRUE(SameBits(o.minRadiusTime, radius.first->time));
  EXPECT_TRUE(
      SameBits(o.peakCurrent, by([](const PinchState& s) { return s.current; }).second->current));
  EXPECT_TRUE(SameBits(o.maxTemperature,
                       by([](const PinchState& s) { return s.temperature; }).second->temperature));
  // The factor is applied after the row is chosen, in a single multiplication, so that the product
  // can match the outcome's bits.
  EXPECT_TRUE(SameBits(
      o.maxElectronDensity,
      by([](const PinchState& s) { return s.electronDensity; }).second->electronDensity * 1e20));
  EXPECT_TRUE(SameBits(
      o.maxLinearIonDensity,
      by([](const PinchState& s) { return s.linearIonDensity; }).second->linearIonDensity * 1e20));
  // Here each step has its row, so equality can be asked for in both directions.
  EXPECT_EQ(o.trapped, std::any_of(table.rows.begin(), table.rows.end(),
                                   [](const PinchState& s) { return s.trappingMark == '+'; }));
}

TEST(SetupOutcome, TrappedLinesAreSeen) {
  EXPECT_TRUE(RunSetup(TrappedIronSetup(), kGoOn).trapped);
  EXPECT_FALSE(RunSetup(DeuteriumFocusSetup(), kGoOn).trapped);
}

TEST(SetupOutcome, MoreRowsThanThePlotStoreHoldsEndTheRunAsTheProgramDoes) {
  PinchParameters setup = DeuteriumFocusSetup();
  setup.im = 1;
  const TableRun table(setup);
  // The run loop reports the full store through its end value, while the outcome reports it as a
  // stop code of its own.
  ASSERT_EQ(table.end, RunEnd::kSampleStoreFull);
  const SetupOutcome o = RunSetup(setup, kGoOn);
  EXPECT_EQ(o.stopCode, kStopTooManyRows);
  EXPECT_EQ(o.stopReason, "Too many points to save; try to increase IM.");
  // The store has room for 500 samples; the row that finds it full is still written and counted,
  // which makes 501.
  EXPECT_EQ(o.rows, 501);
  EXPECT_EQ(o.rows, static_cast<int>(table.rows.size()));
  EXPECT_TRUE(SameBits(o.finalTime, table.state.time));
  // An im below 1 would write the same row until the store is full: validation refuses it.
  setup.im = 0;
  const SetupOutcome refused = RunSetup(setup, kGoOn);
  // A refused setup never starts, so the stop code and the row count stay 0 and only the refusal
  // is filled.
  EXPECT_EQ(refused.stopCode, 0);
  EXPECT_EQ(refused.rows, 0);
  // Searching backwards from position 0 can match only at the start, so this tests how the text
  // begins.
  EXPECT_EQ(refused.refusal.rfind("im = 0", 0), 0u) << refused.refusal;
}

// With the accounts, the outcome's balance is the table's of its last row, bit for bit,
// also of the row the plot store has no room for; the steps are those of the run
// without them. Without the accounts there is none.
TEST(SetupOutcome, TheEnergyBalanceOfTheLastRowAsTheTableHasIt) {
  PinchParameters full = DeuteriumFocusSetup();
  // Makes this run end on the full plot store, which covers a last row that has no sample.
  full.im = 1;
  PinchParameters resistive = IronVacuumSparkSetup();
  // A resistance above 0 gives the resistive loss something to count.
  resistive.R0 = 5;
  SetupRunOptions options;
  options.energy = true;
  for (const PinchParameters& setup :
       {DeuteriumFocusSetup(), TrappedIronSetup(), resistive, full}) {
    const TableRun table(setup, true);
    const SetupOutcome o = RunSetup(setup, kGoOn, options);
    const SetupOutcome plain = RunSetup(setup, kGoOn);
    ASSERT_TRUE(o.balanced);
    EXPECT_FALSE(plain.balanced);
    EXPECT_EQ(o.rows, static_cast<int>(table.rows.size()));
    // Keeping the accounts must only observe the run: the end time and the smallest radius may not
    // move by a bit.
    EXPECT_TRUE(SameBits(o.finalTime, plain.finalTime));
    EXPECT_TRUE(SameBits(o.minRadius, plain.minRadius));
    const EnergyBalance& a = o.energy;
    const EnergyBalance& b = table.last;
    // Walks the terms through pointers to members, so a new term of the balance is compared only
    // once it is added to this list.
    for (auto term :
         {&EnergyBalance::bank, &EnergyBalance::capacitor, &EnergyBalance::inductance,
          &EnergyBalance::thermal, &EnergyBalance::kinetic, &EnergyBalance::axialField,
          &EnergyBalance::ohmicHeating, &EnergyBalance::magneticWork, &EnergyBalance::radiated,
          &EnergyBalance::outflow, &EnergyBalance::sweptGas, &EnergyBalance::neckChange,
          &EnergyBalance::resistiveLoss, &EnergyBalance::closure})
      EXPECT_TRUE(SameBits(a.*term, b.*term)) << a.*term << " against " << b.*term;
    // The loss must be positive exactly for the setups with a resistance, so a term left at 0
    // cannot pass for the resistive one.
    EXPECT_EQ(o.energy.resistiveLoss > 0, setup.R0 > 0);
  }
}

TEST(SetupOutcome, ASetupTheModelCannotRunGivesItsReasons) {
  PinchParameters setup = DeuteriumFocusSetup();
  setup.L = 0;
  // A second bad value, so that the joining of reasons is tested too: the search below includes
  // the "; " before it.
  setup.Rdist = -1;
  const SetupOutcome o = RunSetup(setup, kGoOn);
  EXPECT_NE(o.refusal.find("L = 0 nH"), std::string::npos) << o.refusal;
  EXPECT_NE(o.refusal.find("; Rdist = -1 cm"), std::string::npos) << o.refusal;
  EXPECT_EQ(o.rows, 0);
}

TEST(SetupOutcome, ACancelledRunSaysSo) {
  // Set before the run starts, so the run must notice it before its first row.
  const std::atomic<bool> cancel{true};
  const SetupOutcome o = RunSetup(TrappedIronSetup(), cancel);
  EXPECT_TRUE(o.interrupted);
  EXPECT_EQ(o.rows, 0);
}

}  // namespace

}  // namespace micropinch
