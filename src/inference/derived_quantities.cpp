/*
 * Turns a fit and its uncertainty into plasma quantities with intervals. DeriveQuantities runs the
 * fitted setup once as the reference, optionally once more with finer steps, then lets worker
 * threads run one model per parameter draw. Workers share a DrawWork: they claim draw numbers from
 * an atomic counter and write into arrays sized before they start, so rows need no lock. Only
 * after the workers are joined are the draws counted by reason and the used ones sorted into
 * percentiles. A second, shorter round of threads then does the same for the current band.
 */
#include "inference/derived_quantities.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "model/step_interval.h"
#include "params/parameter_items.h"
#include "studies/model_current.h"
#include "studies/scan_csv.h"
#include "studies/step_error.h"

namespace micropinch {

namespace {

// Stands for "no value" throughout. It has to be filtered out before any sort, because NaN
// compares false with everything and would break the ordering std::sort relies on.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both views must cover whole string literals: Columns passes unit.data() on as a C string, which
// needs the terminating zero.
struct ColumnUnit {
  std::string_view name, unit;
};
// The units of the scan's number columns (scan_csv.h).
constexpr ColumnUnit kUnits[] = {
    {"final_time_us", "us"},
    {"peak_current_A", "A"},
    {"min_radius_cm", "cm"},
    {"min_radius_time_us", "us"},
    {"max_Te_eV", "eV"},
    {"max_Ne_per_cm3", "cm^-3"},
    {"max_Ni_per_cm", "cm^-1"},
    {"Qrad_T1_J", "J"},
    {"netau_T1_s_per_cm3", "s/cm^3"},
    {"Qrad_T2_J", "J"},
    {"netau_T2_s_per_cm3", "s/cm^3"},
};

// A term of the last row's energy balance; NaN for a run without one.
template <double EnergyBalance::*kTerm>
double EnergyTerm(const SetupOutcome& o) {
  return o.balanced ? o.energy.*kTerm : kNaN;
}

// The terms of the balance's closure at the stop, under the run record's names: what
// the circuit, the column and the axial field hold, and what has left them.
constexpr DerivedColumn kEnergyColumns[] = {
    {"capacitor_energy_J", "J", EnergyTerm<&EnergyBalance::capacitor>},
    {"inductance_energy_J", "J", EnergyTerm<&EnergyBalance::inductance>},
    {"thermal_energy_J", "J", EnergyTerm<&EnergyBalance::thermal>},
    {"kinetic_energy_J", "J", EnergyTerm<&EnergyBalance::kinetic>},
    {"axial_field_energy_J", "J", EnergyTerm<&EnergyBalance::axialField>},
    {"radiated_energy_J", "J", EnergyTerm<&EnergyBalance::radiated>},
    {"outflow_energy_J", "J", EnergyTerm<&EnergyBalance::outflow>},
    {"swept_gas_energy_J", "J", EnergyTerm<&EnergyBalance::sweptGas>},
    {"neck_change_energy_J", "J", EnergyTerm<&EnergyBalance::neckChange>},
    {"resistive_loss_J", "J", EnergyTerm<&EnergyBalance::resistiveLoss>},
};

// Built on the first call and never changed afterwards, so the pointers and spans handed out stay
// valid and worker threads may read it freely. A column's position here is also its index in
// result.quantities and within each row of quantityValues.
const std::vector<DerivedColumn>& Columns() {
  static const std::vector<DerivedColumn> columns = [] {
    std::vector<DerivedColumn> c;
    for (const ScanOutcomeColumn& column : ScanOutcomeColumns()) {
      if (column.kind != ScanOutcomeColumn::Kind::kNumber) continue;
      const char* unit = "";
      // A number column without an entry in kUnits keeps the empty unit, so a new scan column
      // needs a line there too.
      for (const ColumnUnit& u : kUnits)
        if (u.name == column.name) unit = u.unit.data();
      c.push_back({column.name, unit, column.value});
    }
    c.insert(c.end(), std::begin(kEnergyColumns), std::end(kEnergyColumns));
    return c;
  }();
  return columns;
}

// The fit's runs: as a scan runs a setup, with the energy accounts.
SetupOutcome RunWithEnergy(const PinchParameters& setup, const std::atomic<bool>& cancel,
                           int stepDivisor = 1) {
  // Without the energy flag the outcome carries no balance, and every energy column would come out
  // NaN.
  SetupRunOptions options;
  options.stepDivisor = stepDivisor;
  options.energy = true;
  return RunSetup(setup, cancel, options);
}

// The draws' work, shared by the threads.
struct DrawWork {
  // Holds references, not copies, so the fit and the result must outlive the threads, and the
  // result's arrays must not be resized while they run.
  DrawWork(const FitResult& f, DerivedResult& r) : fit(f), result(r) {}
  const FitResult& fit;
  DerivedResult& result;
  size_t quantities = 0;
  std::vector<double> bandTimes;   // s
  std::vector<double> bandValues;  // draws x band times; NaN for no current
  std::vector<int> stops;          // the stop code of every draw that ran
  std::atomic<uint64_t> next{0};
  std::atomic<uint64_t> done{0};
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable finished;
};

// Makes, runs and records draw i. The setup, model and sample are the calling thread's own scratch
// objects, reused from draw to draw. Every exit before kUsed leaves the draw's quantities and band
// row at NaN.
void DrawOne(DrawWork& w, uint64_t i, PinchParameters& setup, ModelCurrent& model,
             std::vector<double>& sample) {
  const DrawPlan& plan = w.result.plan;
  const size_t n = plan.best.size();
  // Row i of a draws x n array: with n = 3, draw 2 fills elements 6 to 8. The values are written
  // in place, so they stay on record even if the draw is then rejected.
  double* x = &w.result.parameterValues[i * n];
  if (!DrawParameters(plan, w.result.seed, i, x)) {
    w.result.use[i] = DrawUse::kOutsideBounds;
    return;
  }
  // Starts again from the whole fitted setup, so that nothing stored for this thread's previous
  // draw carries over.
  setup = w.fit.fitted;
  // The shift is in microseconds and the band's times are in seconds: 0.05 becomes 5e-8. The
  // fitted shift serves when the shift is not among the free parameters.
  double shiftSeconds = w.fit.shift * 1e-6;
  for (size_t j = 0; j < n; ++j) {
    const FreeParameter& f = w.fit.parameters[j].free;
    if (f.item) {
      std::string ignored;  // a real field holds every finite value
      StoreItem(setup, *f.item, x[j], &ignored);
    } else if (f.name == kShiftName) {
      shiftSeconds = x[j] * 1e-6;
    }  // a parameter of the comparison with the record, not of the run: nothing to store
  }
  const SetupOutcome outcome = RunWithEnergy(setup, w.cancel);
  // The draw's use still reads kUsed here, which does no harm: a run is interrupted only through
  // w.cancel, and then DeriveQuantities discards the whole result.
  if (outcome.interrupted) return;
  if (!outcome.refusal.empty()) {
    w.result.use[i] = DrawUse::kRefused;
    return;
  }
  // Kept before the comparison because StopKind later needs the code of a draw that stopped
  // otherwise.
  w.stops[i] = outcome.stopCode;
  if (outcome.stopCode != w.result.stopCode) {
    w.result.use[i] = DrawUse::kOtherStop;
    return;
  }
  w.result.use[i] = DrawUse::kUsed;
  const std::vector<DerivedColumn>& columns = Columns();
  for (size_t q = 0; q < w.quantities; ++q)
    w.result.quantityValues[i * w.quantities + q] = columns[q].value(outcome);
  // The current comes from a separate model run, made only for used draws and only when a band is
  // wanted.
  if (!w.bandTimes.empty()) {
    model.Run(setup);
    model.Sample(w.bandTimes, shiftSeconds, sample);
    std::copy(sample.begin(), sample.end(), w.bandValues.begin() + i * w.bandTimes.size());
  }
}

// One thread's loop: claim the next draw number, process it, count it as done, until the numbers
// run out or the work is cancelled.
void Work(DrawWork& w) {
  PinchParameters setup = w.fit.fitted;
  ModelCurrent model;
  std::vector<double> sample(w.bandTimes.size());
  const uint64_t draws = w.result.counts.draws;
  for (;;) {
    if (w.cancel.load(std::memory_order_relaxed)) break;
    // Relaxed order is enough, since the number only has to be unique; the results themselves are
    // handed over by the join.
    const uint64_t i = w.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= draws) break;
    DrawOne(w, i, setup, model, sample);
    // Draws that were rejected count as done too, or the waiting thread would never see the total
    // reached. Taking the mutex before notifying keeps the signal from falling between that
    // thread's check and its wait.
    if (w.done.fetch_add(1) + 1 == draws) {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.finished.notify_all();
    }
  }
}

// The intervals of sorted values, with the numerical change on their ends.
void SetIntervals(std::vector<double>& values, DerivedQuantity* q) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return;
  // A NaN or infinite numerical error widens by nothing; used as it is, it would spoil all four
  // ends.
  const double widen = std::isfinite(q->numerical) ? std::abs(q->numerical) : 0.0;
  q->low68 = SortedQuantile(values, kLow68) - widen;
  q->high68 = SortedQuantile(values, kHigh68) + widen;
  q->low95 = SortedQuantile(values, kLow95) - widen;
  q->high95 = SortedQuantile(values, kHigh95) + widen;
}

}  // namespace

std::span<const DerivedColumn> DerivedColumns() {
  return Columns();
}

const DerivedColumn* FindDerivedColumn(const std::string& name) {
  for (const DerivedColumn& c : Columns())
    if (name == c.name) return &c;
  return nullptr;
}

std::string DerivedColumnNames() {
  std::string names;
  for (const DerivedColumn& c : Columns()) {
    if (!names.empty()) names += ", ";
    names += c.name;
  }
  return names;
}

// Example: for {1, 2, 4, 8, 16} and p = 0.9, h = 4 * 0.9 = 3.6 and f = 3, giving 8 + 0.6 * (16 -
// 8) = 12.8. The values must already be sorted and free of NaN. The empty case has to be caught
// first, because size() - 1 would wrap around.
double SortedQuantile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return kNaN;
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const size_t f = static_cast<size_t>(std::floor(h));
  // At p = 1, or with a single value, there is no next element to interpolate towards.
  if (f + 1 >= sorted.size()) return sorted.back();
  return sorted[f] + (h - static_cast<double>(f)) * (sorted[f + 1] - sorted[f]);
}

std::string StopKind(int stopCode) {
  if (stopCode == kStopUndefinedState) return "The state became undefined";
  if (stopCode == kStopTooManyRows) return "Too many points to save";
  return StopMessage(static_cast<int16_t>(stopCode));
}

DerivedResult DeriveQuantities(const FitResult& fit, const DerivedOptions& options) {
  DerivedResult result;
  result.seed = options.seed;
  if (fit.shortCircuit) {
    result.skipped = "a short-circuit shot has no plasma";
    return result;
  }
  const std::atomic<bool> never{false};
  const SetupOutcome central = RunWithEnergy(fit.fitted, never);
  if (!central.refusal.empty()) {
    result.skipped = "the model cannot run the fitted setup: " + central.refusal;
    return result;
  }
  // Has to be set before the threads start, because DrawOne compares each draw's stop code with
  // it.
  result.stopCode = central.stopCode;
  result.stopReason = central.stopReason;
  const std::vector<DerivedColumn>& columns = Columns();
  const size_t quantities = columns.size();
  SetupOutcome finer;
  if (options.numerical) finer = RunWithEnergy(fit.fitted, never, kStepErrorDivisor);
  // If the finer run is refused, `numerical` stays NaN and the intervals are not widened.
  const bool finerRan = options.numerical && finer.refusal.empty();
  for (const DerivedColumn& c : columns) {
    DerivedQuantity q;
    q.name = c.name;
    q.unit = c.unit;
    q.value = c.value(central);
    if (finerRan) q.numerical = c.value(finer) - q.value;
    result.quantities.push_back(std::move(q));
  }
  result.computed = true;
  result.plan = MakeDrawPlan(fit);
  const uint64_t draws = static_cast<uint64_t>(std::max(options.draws, 0));
  result.counts.draws = draws;
  if (draws == 0) return result;

  const size_t n = result.plan.best.size();
  // Filled with NaN up front, so that rows no draw completes read as having no value.
  result.parameterValues.assign(draws * n, kNaN);
  result.use.assign(draws, DrawUse::kUsed);
  result.quantityValues.assign(draws * quantities, kNaN);
  DrawWork work(fit, result);
  work.quantities = quantities;
  work.stops.assign(draws, 0);
  // The band's times: evenly spaced among the window's points, the first and last kept.
  const size_t m = fit.times.size();
  if (m > 0 && options.bandPoints > 0) {
    // A request for one point is raised to two, so that both ends fit; k is 1 only when the window
    // has a single point.
    const size_t k = std::min(m, std::max<size_t>(options.bandPoints, 2));
    for (size_t i = 0; i < k; ++i) {
      // Integer division spreads the picks: with m = 1000 and k = 400, i = 1 takes point 999 / 399
      // = 2 and i = 399 takes point 999. The case k == 1 avoids dividing by zero.
      const size_t at = k == 1 ? 0 : (i * (m - 1)) / (k - 1);
      work.bandTimes.push_back(fit.times[at]);
    }
    work.bandValues.assign(draws * work.bandTimes.size(), kNaN);
  }
  const int jobs = static_cast<int>(std::min<uint64_t>(std::max(options.jobs, 1), draws));
  std::vector<std::thread> threads;
  for (int t = 0; t < jobs; ++t) threads.emplace_back([&work] { Work(work); });
  {
    std::unique_lock<std::mutex> lock(work.mutex);
    // The timeout lets the interruption be polled while draws are still running; the last draw's
    // signal ends the wait early. The callback is called with the mutex held.
    while (work.done.load() < draws && !work.cancel.load()) {
      work.finished.wait_for(lock, std::chrono::milliseconds(50));
      if (options.interrupted && options.interrupted()) work.cancel.store(true);
    }
  }
  for (std::thread& t : threads) t.join();
  if (work.cancel.load()) {
    // A fresh result, so that half-filled arrays do not reach the caller.
    DerivedResult none;
    none.interrupted = true;
    return none;
  }

  // The counts and the intervals, in the draws' order.
  for (uint64_t i = 0; i < draws; ++i) {
    switch (result.use[i]) {
      case DrawUse::kUsed:
        ++result.counts.used;
        break;
      case DrawUse::kOutsideBounds:
        ++result.counts.outsideBounds;
        break;
      case DrawUse::kRefused:
        ++result.counts.refused;
        break;
      case DrawUse::kOtherStop: {
        // Grouped by text rather than code, so codes with the same text share one entry. The
        // linear search keeps the order of first appearance.
        const std::string kind = StopKind(work.stops[i]);
        auto& other = result.counts.otherStop;
        auto it = std::find_if(other.begin(), other.end(),
                               [&](const auto& e) { return e.first == kind; });
        if (it == other.end()) {
          other.emplace_back(kind, 1);
        } else {
          ++it->second;
        }
        break;
      }
    }
  }
  std::vector<double> values;
  for (size_t q = 0; q < quantities; ++q) {
    values.clear();
    for (uint64_t i = 0; i < draws; ++i)
      if (const double v = result.quantityValues[i * quantities + q];
          result.use[i] == DrawUse::kUsed && !std::isnan(v))
        values.push_back(v);
    SetIntervals(values, &result.quantities[q]);
  }
  CurrentBand& band = result.band;
  const size_t b = work.bandTimes.size();
  band.times = work.bandTimes;
  for (auto* v : {&band.low95, &band.low68, &band.median, &band.high68, &band.high95})
    v->assign(b, kNaN);
  // The band's percentiles, its times shared out among the threads (each time's values
  // are sorted apart, so the result does not depend on who sorts them).
  std::atomic<size_t> nextTime{0};
  // Each pass claims one time index and writes only that element of the five curves, so the
  // threads need no lock.
  auto percentiles = [&] {
    std::vector<double> at;
    for (size_t t; (t = nextTime.fetch_add(1)) < b;) {
      at.clear();
      for (uint64_t i = 0; i < draws; ++i) {
        const double v = work.bandValues[i * b + t];
        if (result.use[i] == DrawUse::kUsed && !std::isnan(v)) at.push_back(v);
      }
      if (at.empty()) continue;
      std::sort(at.begin(), at.end());
      band.low95[t] = SortedQuantile(at, kLow95);
      band.low68[t] = SortedQuantile(at, kLow68);
      band.median[t] = SortedQuantile(at, 0.5);
      band.high68[t] = SortedQuantile(at, kHigh68);
      band.high95[t] = SortedQuantile(at, kHigh95);
    }
  };
  threads.clear();
  // Starts at 1 because the calling thread takes a share itself.
  for (int t = 1; t < jobs; ++t) threads.emplace_back(percentiles);
  percentiles();
  for (std::thread& t : threads) t.join();
  return result;
}

}  // namespace micropinch
