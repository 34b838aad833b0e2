#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "inference/parameter_draws.h"
#include "studies/current_fit.h"
#include "studies/setup_outcome.h"

namespace micropinch {

// What a fitted shot says about its plasma: the quantities of the scan's columns (the
// least radius and when, the largest temperature and densities, the peak current, the
// stop's time, the radiated energy and ne*tau in the two temperature windows) and the
// terms of the energy balance at the stop, each with the fitted run's own value and 68 %
// and 95 % intervals drawn from the fit's uncertainty.
//
// The energy terms are those the balance's closure sums (model/energy_accounts.h), at the
// run's last table row and under the run record's names: what is held (capacitor,
// inductance, thermal, kinetic, axial field) and what has left (radiated, outflow, swept
// gas, neck change, resistive loss). The runs keep the accounts after every step as the
// batch run's table does, and take BalanceOf at each row: the fitted run's terms are the
// run record's `energy` of a batch run of the fitted setup, bit for bit. Not among them:
// the bank's energy (C U^2/2 of the setup, no result of the run), the start energy, the
// Ohmic heating and the magnetic work (transfers from the circuit to the column, inside
// the balance) and the closure (the scheme's error, not the plasma's). A run without a
// row has no balance: NaN, and no draw's NaN enters the intervals.
//
// The draws: `draws` parameter sets from DrawPlan (parameter_draws.h), draw i made from
// the counter-based numbers of (seed, i); each is stored into the fitted setup as the
// menu stores it and run as a scan runs a setup (RunSetup), and the model's current of
// the same set sampled on the band's times. A draw is used when it lies within every
// parameter's bounds, the model runs it, and it stops as the fitted run stopped (the same
// stop code); the others are counted by reason: outside the bounds, refused by the model,
// or stopped otherwise (by the stop's text). The intervals are those of the used draws:
// of the parameter sets that stop as the fitted run stopped, not of every set the
// uncertainty allows.
//
// The percentiles: of the used draws' values sorted, linearly interpolated between the
// order statistics: the p-quantile of n values x_(0) <= ... <= x_(n-1) is x_(f) + (h - f)
// (x_(f+1) - x_(f)), h = (n - 1) p, f = floor(h) (numpy's default). The 68 % interval
// lies between p = 0.158655 and 0.841345 (the normal's +-1 sigma), the 95 % interval
// between p = 0.025 and 0.975.
//
// The model's numerical error: the fitted setup run once more with every step cut into
// kStepErrorDivisor smaller ones (RunSetup with a divisor); `numerical` is the finer
// run's value minus the fitted run's, and every interval's ends lie |numerical| further
// out than the draws' percentiles (low - |numerical|, high + |numerical|).
//
// The draws run side by side on `jobs` threads, each with its own model runs; every
// draw's results go to its own place, so the result is the same bytes for any number of
// threads.

struct DerivedColumn {
  const char* name;  // the scan's column name, or the run record's energy term
  const char* unit;  // "cm", "us", "eV", "cm^-3", ...
  double (*value)(const SetupOutcome& outcome);
};
// The scan's number columns (ScanOutcomeColumns of kind kNumber), in the scan's order,
// then the energy terms in the run record's order, with their units. The scan's CSV
// keeps its own columns: these are a superset of them.
std::span<const DerivedColumn> DerivedColumns();
// The column named, or null.
const DerivedColumn* FindDerivedColumn(const std::string& name);
// "min_radius_cm, min_radius_time_us, ...": the names, for a message that refuses another.
std::string DerivedColumnNames();

inline constexpr int kDefaultDraws = 2000;
// The most draws: each keeps its parameters, its quantities and its current at the band's
// times, about 3.3 kB with the band of kBandPoints, so that 100,000 draws of the fit
// example took 357 MB and 3.2 s on 15 busy cores.
inline constexpr int kMaxDraws = 100000;
inline constexpr size_t kBandPoints = 400;
inline constexpr double kLow68 = 0.15865525393145707, kHigh68 = 0.8413447460685429;
inline constexpr double kLow95 = 0.025, kHigh95 = 0.975;

struct DerivedOptions {
  int draws = kDefaultDraws;  // 0: none (no intervals; the values and `numerical` still)
  uint64_t seed = 1;
  int jobs = 1;
  bool numerical = true;  // the finer step's run
  // The band's times: at most this many of the window's points, evenly spaced in their
  // order (the first and the last among them).
  size_t bandPoints = kBandPoints;
  // Polled by the calling thread about every 50 ms: true ends the draws (interrupted).
  std::function<bool()> interrupted;
};

struct DerivedQuantity {
  std::string name, unit;
  double value = 0;  // the fitted run's
  double low68 = std::numeric_limits<double>::quiet_NaN();
  double high68 = std::numeric_limits<double>::quiet_NaN();
  double low95 = std::numeric_limits<double>::quiet_NaN();
  double high95 = std::numeric_limits<double>::quiet_NaN();
  double numerical = std::numeric_limits<double>::quiet_NaN();  // finer minus the program's
};

// Why a draw was not used.
enum class DrawUse : unsigned char { kUsed, kOutsideBounds, kRefused, kOtherStop };

struct DrawCounts {
  uint64_t draws = 0, used = 0, refused = 0, outsideBounds = 0;
  // The stop's text ("R < 1e-5 cm", "The state became undefined", ...) and how many
  // draws stopped so, in the order the texts first came among the draws.
  std::vector<std::pair<std::string, uint64_t>> otherStop;
};

// The model's current over the window: percentiles of the used draws at each time.
struct CurrentBand {
  std::vector<double> times;  // s, trace time (a thinned part of the window's points)
  std::vector<double> low95, low68, median, high68, high95;  // A; NaN where no draw has one
};

struct DerivedResult {
  bool computed = false;     // the quantities are set
  bool interrupted = false;  // ended by DerivedOptions::interrupted; nothing else is set
  std::string skipped;       // why there are none (a short circuit's fit has no plasma)
  uint64_t seed = 1;
  int stopCode = 0;  // the fitted run's
  std::string stopReason;
  std::vector<DerivedQuantity> quantities;  // in DerivedColumns' order
  DrawCounts counts;
  DrawPlan plan;
  // draws x parameters, row by row: every draw's values, used or not.
  std::vector<double> parameterValues;
  std::vector<DrawUse> use;  // of every draw
  // draws x quantities, row by row; NaN in the rows of draws not used.
  std::vector<double> quantityValues;
  CurrentBand band;
};

DerivedResult DeriveQuantities(const FitResult& fit, const DerivedOptions& options);

// The p-quantile of sorted values as the comment above defines it; NaN for none.
double SortedQuantile(const std::vector<double>& sorted, double p);

// The stop's text by which a draw that stopped otherwise is counted: the stop message of
// codes 1 to 3, "The state became undefined" (5), "Too many points to save" (6).
std::string StopKind(int stopCode);

}  // namespace micropinch
