// The energy terms of what a fit says about the plasma against the record of a batch run
// of the fitted setup: the same accounts, the same balance, the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_record.h"
#include "app/run_simulation.h"
#include "inference/derived_quantities.h"
#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "studies/synthetic_trace.h"
#include "support/fit_rig.h"
#include "support/memory_byte_sink.h"
#include "support/scripted_console.h"
#include "support/temp_directory.h"

namespace micropinch {
namespace {

using json = nlohmann::json;

constexpr const char* kEnergyTerms[] = {
    "capacitor_energy_J",   "inductance_energy_J", "thermal_energy_J", "kinetic_energy_J",
    "axial_field_energy_J", "radiated_energy_J",   "outflow_energy_J", "swept_gas_energy_J",
    "neck_change_energy_J", "resistive_loss_J",
};

// A fit of L, P and the shift to a synthetic trace of `truth` with L and P moved.
FitResult FitOf(const PinchParameters& truth) {
  const CurrentTrace trace = NoisyTrace(truth, 0.05, 1);
  PinchParameters start = truth;
  start.L *= 1.05;
  start.P *= 0.95;
  const FitOptions o = FitOptionsFor(start, trace, {"L", "P", "shift"});
  FitResult r = FitCurrentTrace(trace, o);
  EXPECT_EQ(r.error, "");
  return r;
}

// The run record's `energy` of the setup's batch run: the run loop with the record's
// table, its record written and read back.
json RecordEnergy(PinchParameters p) {
  TempDirectory dir("fit-energy");
  const std::string csv = dir.File("run.csv");
  RunRecord record(csv);
  std::string error;
  EXPECT_TRUE(record.Begin(&error)) << error;
  PinchState s;
  ComputeEscapeLogFactor(s);
  DeriveMixtureAndCircuit(p, s);
  InitializeState(p, s);
  PlotSeries plots;
  AllocatePlotSeries(plots);
  ScriptedConsole console;
  MemoryByteSink printer, resultsFile;
  TextStream out(&console.console);
  OutputChannels channels(p, out, &console.console, printer, resultsFile);
  channels.AttachScreen();
  RunContext run{p, s, console.console, out, channels, plots, 0, {}, &record.rows()};
  EXPECT_EQ(RunSimulation(run), RunEnd::kStopped);
  EXPECT_TRUE(record.Finish({}, p, s, {s.stopCode, StopMessage(s.stopCode)}, &error)) << error;
  std::ifstream in(csv + ".json");
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str())["energy"];
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The fitted run's energy terms are the record's, bit for bit (the JSON's numbers keep
// every bit of a double), and the draws' intervals hold the fitted run's value: for the
// deuterium focus, and for it with a resistive bank and an axial field, where the
// resistive loss and the axial field's energy are not 0.
TEST(FitDerivedEnergy, TheFittedRunsTermsAreTheRecordsOfItsBatchRun) {
  PinchParameters resistive = DeuteriumFocusSetup();
  resistive.R0 = 2;
  resistive.Bz = 500;
  for (const PinchParameters& truth : {DeuteriumFocusSetup(), resistive}) {
    SCOPED_TRACE(truth.R0);
    const FitResult fit = FitOf(truth);
    ASSERT_EQ(fit.error, "");
    DerivedOptions o;
    o.draws = 300;
    o.jobs = 4;
    o.seed = 3;
    const DerivedResult d = DeriveQuantities(fit, o);
    ASSERT_TRUE(d.computed);
    ASSERT_GT(d.counts.used, 200u);
    const json energy = RecordEnergy(fit.fitted);
    ASSERT_TRUE(energy.is_object());
    for (const char* name : kEnergyTerms) {
      SCOPED_TRACE(name);
      const auto q = std::find_if(d.quantities.begin(), d.quantities.end(),
                                  [&](const DerivedQuantity& x) { return x.name == name; });
      ASSERT_NE(q, d.quantities.end());
      EXPECT_EQ(q->unit, "J");
      ASSERT_TRUE(energy.contains(name));
      EXPECT_TRUE(SameBits(q->value, energy[name].get<double>()))
          << q->value << " against the record's " << energy[name].get<double>();
      EXPECT_LE(q->low95, q->low68);
      EXPECT_LE(q->low68, q->value);
      EXPECT_LE(q->value, q->high68);
      EXPECT_LE(q->high68, q->high95);
      EXPECT_TRUE(std::isfinite(q->numerical));
    }
    const auto term = [&](const char* name) { return energy[name].get<double>(); };
    EXPECT_GT(term("thermal_energy_J"), 0);
    EXPECT_LT(term("radiated_energy_J"), 0);
    if (truth.R0 != 0) {
      EXPECT_GT(term("resistive_loss_J"), 0);
      EXPECT_GT(term("axial_field_energy_J"), 0);
    }
  }
}

}  // namespace
}  // namespace micropinch
