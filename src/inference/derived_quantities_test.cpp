#include "inference/derived_quantities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "model/example_setups.h"
#include "studies/scan_csv.h"
#include "studies/step_error.h"
#include "studies/synthetic_trace.h"
#include "support/fit_rig.h"

namespace micropinch {
namespace {

FitResult Fit(const PinchParameters& start, const CurrentTrace& trace,
              const std::vector<std::string>& free) {
  const FitOptions o = FitOptionsFor(start, trace, free);
  FitResult r = FitCurrentTrace(trace, o);
  EXPECT_EQ(r.error, "");
  return r;
}

// The deuterium focus with L and P off the example's, fitted from the example.
const FitResult& DeuteriumFit() {
  static const FitResult fit = [] {
    PinchParameters truth = DeuteriumFocusSetup();
    truth.L = 100;
    truth.P = 3.3;
    return Fit(DeuteriumFocusSetup(), NoisyTrace(truth, 0.05, 1), {"L", "P", "shift"});
  }();
  return fit;
}

DerivedOptions Options(int draws, int jobs) {
  DerivedOptions o;
  o.draws = draws;
  o.jobs = jobs;
  o.seed = 5;
  return o;
}

size_t Index(const char* name) {
  const auto columns = DerivedColumns();
  for (size_t q = 0; q < columns.size(); ++q)
    if (std::string(columns[q].name) == name) return q;
  ADD_FAILURE() << name;
  return 0;
}

uint64_t Sum(const DrawCounts& c) {
  uint64_t s = c.used + c.refused + c.outsideBounds;
  for (const auto& [reason, count] : c.otherStop) s += count;
  return s;
}

// The energy terms of the stop, after the scan's columns, in the run record's order.
constexpr const char* kEnergyTerms[] = {
    "capacitor_energy_J",   "inductance_energy_J", "thermal_energy_J", "kinetic_energy_J",
    "axial_field_energy_J", "radiated_energy_J",   "outflow_energy_J", "swept_gas_energy_J",
    "neck_change_energy_J", "resistive_loss_J",
};

// The quantities are the scan's number columns, by the scan's names and in the scan's
// order, each with a unit, then the energy terms in J.
TEST(DerivedQuantities, AreTheScansColumnsThenTheEnergyTerms) {
  const auto columns = DerivedColumns();
  size_t numbers = 0;
  for (const ScanOutcomeColumn& c : ScanOutcomeColumns())
    if (c.kind == ScanOutcomeColumn::Kind::kNumber) {
      const DerivedColumn* d = FindDerivedColumn(c.name);
      ASSERT_NE(d, nullptr) << c.name;
      EXPECT_NE(std::string(d->unit), "") << c.name;
      ASSERT_LT(numbers, columns.size());
      EXPECT_EQ(std::string(columns[numbers].name), c.name);
      ++numbers;
    }
  ASSERT_EQ(columns.size(), numbers + std::size(kEnergyTerms));
  for (size_t i = 0; i < std::size(kEnergyTerms); ++i) {
    EXPECT_EQ(std::string(columns[numbers + i].name), kEnergyTerms[i]);
    EXPECT_EQ(std::string(columns[numbers + i].unit), "J");
  }
  EXPECT_EQ(FindDerivedColumn("max_Te"), nullptr);
  EXPECT_NE(DerivedColumnNames().find("min_radius_cm, min_radius_time_us"), std::string::npos);
  EXPECT_NE(DerivedColumnNames().find("netau_T2_s_per_cm3, capacitor_energy_J"), std::string::npos);
}

// A run without the accounts, or without a row, has no energy terms: NaN, not 0.
TEST(DerivedQuantities, NoEnergyTermsWithoutABalance) {
  const std::atomic<bool> never{false};
  const SetupOutcome plain = RunSetup(DeuteriumFocusSetup(), never);
  SetupRunOptions kept;
  kept.energy = true;
  const SetupOutcome balanced = RunSetup(DeuteriumFocusSetup(), never, kept);
  ASSERT_FALSE(plain.balanced);
  ASSERT_TRUE(balanced.balanced);
  for (const char* name : kEnergyTerms) {
    SCOPED_TRACE(name);
    const DerivedColumn* c = FindDerivedColumn(name);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(std::isnan(c->value(plain)));
    EXPECT_TRUE(std::isfinite(c->value(balanced)));
  }
  EXPECT_GT(FindDerivedColumn("thermal_energy_J")->value(balanced), 0);
  EXPECT_LT(FindDerivedColumn("radiated_energy_J")->value(balanced), 0);
}

// The quantile interpolates linearly between the order statistics (numpy's default).
TEST(DerivedQuantities, Quantiles) {
  const std::vector<double> v = {1, 2, 4, 8, 16};
  struct Case {
    double p, expected;
  };
  for (const Case& c :
       {Case{0, 1}, Case{1, 16}, Case{0.5, 4}, Case{0.25, 2}, Case{0.125, 1.5}, Case{0.9, 12.8}}) {
    EXPECT_DOUBLE_EQ(SortedQuantile(v, c.p), c.expected) << c.p;
  }
  EXPECT_EQ(SortedQuantile({7}, 0.3), 7);
  EXPECT_TRUE(std::isnan(SortedQuantile({}, 0.5)));
}

bool SameBytes(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// One thread or eight: the same draws, the same quantities and the same band, bit for bit.
TEST(DerivedQuantities, TheSameForAnyNumberOfJobs) {
  const DerivedResult one = DeriveQuantities(DeuteriumFit(), Options(300, 1));
  const DerivedResult eight = DeriveQuantities(DeuteriumFit(), Options(300, 8));
  ASSERT_TRUE(one.computed);
  EXPECT_TRUE(SameBytes(one.parameterValues, eight.parameterValues));
  EXPECT_TRUE(SameBytes(one.quantityValues, eight.quantityValues));
  EXPECT_TRUE(SameBytes(one.band.low95, eight.band.low95));
  EXPECT_TRUE(SameBytes(one.band.high68, eight.band.high68));
  ASSERT_EQ(one.quantities.size(), eight.quantities.size());
  for (size_t q = 0; q < one.quantities.size(); ++q) {
    EXPECT_TRUE(SameBytes({one.quantities[q].low68, one.quantities[q].high95},
                          {eight.quantities[q].low68, eight.quantities[q].high95}));
  }
  // Another seed, other draws.
  DerivedOptions other = Options(300, 8);
  other.seed = 6;
  EXPECT_FALSE(
      SameBytes(one.parameterValues, DeriveQuantities(DeuteriumFit(), other).parameterValues));
}

// The value is the fitted run's, `numerical` the finer step's change, and the intervals
// are the used draws' percentiles moved out by |numerical|; the band's times are a
// thinned part of the window's points and its percentiles are ordered.
TEST(DerivedQuantities, ValuesIntervalsAndTheBand) {
  const FitResult& fit = DeuteriumFit();
  const DerivedResult d = DeriveQuantities(fit, Options(400, 4));
  ASSERT_TRUE(d.computed);
  const std::atomic<bool> never{false};
  SetupRunOptions run;
  run.energy = true;
  const SetupOutcome central = RunSetup(fit.fitted, never, run);
  run.stepDivisor = kStepErrorDivisor;
  const SetupOutcome finer = RunSetup(fit.fitted, never, run);
  EXPECT_EQ(d.stopCode, fit.stopCode);
  EXPECT_EQ(d.counts.draws, 400u);
  EXPECT_EQ(Sum(d.counts), 400u);
  EXPECT_GT(d.counts.used, 300u);
  const auto columns = DerivedColumns();
  for (size_t q = 0; q < columns.size(); ++q) {
    const DerivedQuantity& x = d.quantities[q];
    SCOPED_TRACE(x.name);
    EXPECT_EQ(x.value, columns[q].value(central));
    EXPECT_EQ(x.numerical, columns[q].value(finer) - x.value);
    std::vector<double> used;
    for (size_t i = 0; i < 400; ++i)
      if (d.use[i] == DrawUse::kUsed) used.push_back(d.quantityValues[i * columns.size() + q]);
    ASSERT_EQ(used.size(), d.counts.used);
    std::sort(used.begin(), used.end());
    const double widen = std::abs(x.numerical);
    EXPECT_EQ(x.low68, SortedQuantile(used, kLow68) - widen);
    EXPECT_EQ(x.high95, SortedQuantile(used, kHigh95) + widen);
    EXPECT_LE(x.low95, x.low68);
    EXPECT_LE(x.low68, x.high68);
    EXPECT_LE(x.high68, x.high95);
  }
  // The least radius moves with P: its interval has a width.
  const DerivedQuantity& radius = d.quantities[Index("min_radius_cm")];
  EXPECT_LT(radius.low68, radius.value);
  EXPECT_GT(radius.high68, radius.value);
  ASSERT_EQ(d.band.times.size(), kBandPoints);
  EXPECT_EQ(d.band.times.front(), fit.times.front());
  EXPECT_EQ(d.band.times.back(), fit.times.back());
  for (size_t t = 0; t < d.band.times.size(); ++t) {
    if (std::isnan(d.band.median[t])) continue;
    EXPECT_LE(d.band.low95[t], d.band.low68[t]);
    EXPECT_LE(d.band.low68[t], d.band.median[t]);
    EXPECT_LE(d.band.median[t], d.band.high68[t]);
    EXPECT_LE(d.band.high68[t], d.band.high95[t]);
  }
  // No draws: the values and `numerical`, no interval.
  const DerivedResult none = DeriveQuantities(fit, Options(0, 4));
  ASSERT_TRUE(none.computed);
  EXPECT_EQ(none.quantities[0].value, d.quantities[0].value);
  EXPECT_TRUE(std::isnan(none.quantities[0].low68));
  EXPECT_EQ(none.counts.draws, 0u);
}

// Draws that cannot be used are counted by their reason, never dropped unsaid: bounds
// tight around the fitted L put draws outside them; a sigma of L that reaches below 0
// (bounds that allow it) gives draws the model refuses, and an L of a few nH stops the
// run otherwise. The intervals are then of the used draws alone.
TEST(DerivedQuantities, DrawsThatCannotBeUsedAreCounted) {
  const FitResult& fit = DeuteriumFit();
  {
    FitResult tight = fit;
    FittedParameter& l = tight.parameters[0];
    l.free.lower = l.value - 0.5 * l.uncertainty;
    const DerivedResult d = DeriveQuantities(tight, Options(400, 4));
    EXPECT_EQ(Sum(d.counts), 400u);
    EXPECT_GT(d.counts.outsideBounds, 80u);  // about 31 %
    EXPECT_LT(d.counts.outsideBounds, 170u);
    for (size_t i = 0; i < 400; ++i)
      EXPECT_EQ(d.use[i] == DrawUse::kOutsideBounds,
                d.parameterValues[i * 3] < tight.parameters[0].free.lower);
  }
  {
    // The column switched onto the bank at t0 = 1.5 us, and L drawn about 5 nH (sigma 4,
    // uncorrelated): below 0 the model refuses it, from about 3 to 8 nH the bank's
    // current has reversed by t0 ("CUR < 0"), and above that the run stops as the
    // fitted one did (T > 50 keV).
    FitResult wide = fit;
    wide.fitted.t0 = 1.5e-6;
    FittedParameter& l = wide.parameters[0];
    l.free.lower = -50;
    l.free.upper = 500;
    l.value = 5;
    l.uncertainty = 4;
    const size_t n = wide.parameters.size();
    for (size_t j = 0; j < n; ++j) wide.covariance[j * n] = wide.covariance[j] = 0;
    wide.covariance[0] = 4 * 4;
    const DerivedResult d = DeriveQuantities(wide, Options(400, 4));
    EXPECT_EQ(Sum(d.counts), 400u);
    EXPECT_EQ(d.counts.outsideBounds, 0u);
    EXPECT_GT(d.counts.refused, 20u);  // L <= 0 in about 11 %
    EXPECT_LT(d.counts.refused, 70u);
    for (size_t i = 0; i < 400; ++i) {
      if (d.parameterValues[i * n] <= 0) {
        EXPECT_EQ(d.use[i], DrawUse::kRefused);
      }
    }
    ASSERT_EQ(d.counts.otherStop.size(), 1u);
    EXPECT_EQ(d.counts.otherStop[0].first, "CUR < 0");
    EXPECT_GT(d.counts.otherStop[0].second, 100u);
    EXPECT_GT(d.counts.used, 50u);
    // The intervals are of the used draws: every used L ran to the fitted run's stop.
    for (size_t i = 0; i < 400; ++i) {
      if (d.use[i] == DrawUse::kUsed) {
        EXPECT_FALSE(std::isnan(d.quantityValues[i * DerivedColumns().size()]));
      } else {
        EXPECT_TRUE(std::isnan(d.quantityValues[i * DerivedColumns().size()]));
      }
    }
  }
}

// A free parameter whose column the current does not depend on (T2up sets only the
// second temperature window) widens none of the intervals of the quantities it does not
// touch: it is drawn over its bounds (the data do not bound it), and the least radius,
// the largest temperature and the first window's radiated energy keep their intervals.
TEST(DerivedQuantities, AParameterWithNoEffectWidensNoInterval) {
  PinchParameters truth = DeuteriumFocusSetup();
  truth.L = 100;
  truth.P = 3.3;
  const CurrentTrace trace = NoisyTrace(truth, 0.05, 1);
  const FitResult with = Fit(DeuteriumFocusSetup(), trace, {"L", "P", "shift", "T2up=2500:10000"});
  ASSERT_TRUE(std::isnan(with.parameters[3].uncertainty));
  // The same fit without T2up among its parameters: L, P and the shift drawn as they are
  // with it (their covariance, profiles and reasons the same), so that only T2up differs.
  FitResult without = with;
  const size_t n = with.parameters.size();
  without.parameters.pop_back();
  without.profiles.resize(n - 1);
  without.profileReasons.resize(n - 1);
  without.covariance.clear();
  for (size_t r = 0; r + 1 < n; ++r)
    for (size_t c = 0; c + 1 < n; ++c) without.covariance.push_back(with.covariance[r * n + c]);
  const DerivedResult a = DeriveQuantities(without, Options(400, 4));
  const DerivedResult b = DeriveQuantities(with, Options(400, 4));
  ASSERT_EQ(b.plan.marginal[3], Marginal::kUniform);
  EXPECT_EQ(b.counts.outsideBounds, a.counts.outsideBounds);
  for (const char* name : {"min_radius_cm", "max_Te_eV", "Qrad_T1_J", "min_radius_time_us"}) {
    SCOPED_TRACE(name);
    const DerivedQuantity& x = a.quantities[Index(name)];
    const DerivedQuantity& y = b.quantities[Index(name)];
    const double width = x.high95 - x.low95;
    ASSERT_GT(width, 0);
    EXPECT_NEAR(y.high95 - y.low95, width, 0.03 * width);
    EXPECT_NEAR(y.high68 - y.low68, x.high68 - x.low68, 0.03 * width);
  }
  // The draw shows it: T2up spread over its bounds.
  double lowest = 1e9, highest = 0;
  for (size_t i = 0; i < 400; ++i) {
    lowest = std::min(lowest, b.parameterValues[i * 4 + 3]);
    highest = std::max(highest, b.parameterValues[i * 4 + 3]);
  }
  EXPECT_LT(lowest, 2600);
  EXPECT_GT(highest, 9900);
}

// A free parameter that is neither the setup's nor the shift (the record's gain or
// offset, which only the comparison with the record takes) changes neither the runs nor
// the band: drawn or not, the quantities and the band are the same bits.
TEST(DerivedQuantities, AParameterOfTheComparisonChangesNoRun) {
  const FitResult& fit = DeuteriumFit();
  FitResult more = fit;
  FittedParameter gain;
  gain.free.name = "gain";
  gain.free.lower = 0.8;
  gain.free.upper = 1.25;
  gain.value = 1;
  gain.uncertainty = 0.01;
  more.parameters.push_back(gain);
  const size_t n = fit.parameters.size();
  more.covariance.assign((n + 1) * (n + 1), 0.0);
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b) more.covariance[a * (n + 1) + b] = fit.covariance[a * n + b];
  more.covariance[(n + 1) * (n + 1) - 1] = 1e-4;
  more.profiles.push_back(ProfileInterval{});
  more.profileReasons.push_back(ProfileReason::kNone);
  const DerivedResult a = DeriveQuantities(fit, Options(200, 4));
  const DerivedResult b = DeriveQuantities(more, Options(200, 4));
  ASSERT_EQ(b.plan.marginal[n], Marginal::kNormal);
  EXPECT_NE(b.parameterValues[n], 1.0);  // drawn
  EXPECT_TRUE(SameBytes(a.quantityValues, b.quantityValues));
  EXPECT_TRUE(SameBytes(a.band.low68, b.band.low68));
  EXPECT_TRUE(SameBytes(a.band.high95, b.band.high95));
}

// A short circuit has no plasma: nothing is derived, and it says so.
TEST(DerivedQuantities, NoneForAShortCircuit) {
  FitResult fit = DeuteriumFit();
  fit.shortCircuit = true;
  const DerivedResult d = DeriveQuantities(fit, Options(10, 1));
  EXPECT_FALSE(d.computed);
  EXPECT_NE(d.skipped, "");
}

// An interruption ends the draws with nothing.
TEST(DerivedQuantities, Interrupted) {
  DerivedOptions o = Options(200000, 2);
  o.interrupted = [] { return true; };
  const DerivedResult d = DeriveQuantities(DeuteriumFit(), o);
  EXPECT_TRUE(d.interrupted);
  EXPECT_FALSE(d.computed);
}

// Over 20 noise draws of synthetic records of two setups (1 % noise), the true run's
// least radius, largest temperature and radiated energy in the first window lie inside
// the 95 % interval at least 17 times of 20 (a sound interval misses one time in 20; 17
// of 20 or fewer has a chance of 1.6 %). Seeded: the same records and draws every time.
TEST(DerivedQuantities, IntervalsCoverTheTruth) {
  struct Setup {
    const char* name;
    PinchParameters truth, start;
    double shiftUs;
  };
  PinchParameters d = DeuteriumFocusSetup();
  d.L = 100;
  d.P = 3.3;
  PinchParameters ds = d;
  ds.L = 110;
  ds.P = 3;
  PinchParameters s = IronVacuumSparkSetup();
  s.L = 55;
  s.P = 12;
  PinchParameters ss = s;
  ss.L = 52;
  ss.P = 11;
  const Setup setups[] = {{"deuterium focus", d, ds, 0.05}, {"vacuum spark", s, ss, 0.005}};
  const std::atomic<bool> never{false};
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.name);
    const SetupOutcome truth = RunSetup(setup.truth, never);
    const char* names[] = {"min_radius_cm", "max_Te_eV", "Qrad_T1_J"};
    int inside[3] = {};
    for (uint64_t seed = 1; seed <= 20; ++seed) {
      const FitResult fit =
          Fit(setup.start, NoisyTrace(setup.truth, setup.shiftUs, 100 + seed), {"L", "P", "shift"});
      DerivedOptions o = Options(400, 8);
      o.seed = seed;
      o.bandPoints = 0;
      const DerivedResult r = DeriveQuantities(fit, o);
      ASSERT_TRUE(r.computed);
      for (int k = 0; k < 3; ++k) {
        const size_t q = Index(names[k]);
        const double v = DerivedColumns()[q].value(truth);
        if (v >= r.quantities[q].low95 && v <= r.quantities[q].high95) ++inside[k];
      }
    }
    for (int k = 0; k < 3; ++k) EXPECT_GE(inside[k], 17) << names[k];
  }
}

}  // namespace
}  // namespace micropinch
