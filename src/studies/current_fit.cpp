#include "studies/current_fit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "host/nlopt_library.h"
#include "model/classic_format.h"
#include "model/parameter_validation.h"
#include "params/parameter_overrides.h"
#include "studies/model_current.h"
#include "studies/short_circuit.h"

namespace micropinch {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What every thread of a fit reads, and the counters they share.
struct FitContext {
  const FitOptions& options;
  std::vector<double> times;     // s, the window's trace points
  std::vector<double> currents;  // A
  double refusedMeanSquare = 0;  // A^2
  std::atomic<bool> cancel{false};
  std::atomic<uint64_t> runs{0};
  std::atomic<double> bestMeanSquare{kNaN};

  void NoteMeanSquare(double ms) {
    double best = bestMeanSquare.load(std::memory_order_relaxed);
    while ((std::isnan(best) || ms < best) &&
           !bestMeanSquare.compare_exchange_weak(best, ms, std::memory_order_relaxed)) {
    }
  }
};

// The measure at a point of the parameters, with a model run and buffers of its own:
// one per thread.
class Objective {
 public:
  explicit Objective(FitContext& context)
      : c_(context), setup_(context.options.setup), at_(context.times.size()) {}

  // The parameters' values stored into the setup, the shift in s, and the comparison's
  // gain and offset (A).
  void Apply(const double* x, PinchParameters* setup, double* shiftSeconds, double* gain,
             double* offset) const {
    *shiftSeconds = c_.options.shiftUs * 1e-6;
    *gain = c_.options.gain;
    *offset = c_.options.offset;
    const std::vector<FreeParameter>& free = c_.options.free;
    for (size_t j = 0; j < free.size(); ++j) {
      if (free[j].item) {
        std::string ignored;  // a real field holds every finite value
        StoreItem(*setup, *free[j].item, x[j], &ignored);
      } else if (free[j].IsGain()) {
        *gain = x[j];
      } else if (free[j].IsOffset()) {
        *offset = x[j];
      } else {
        *shiftSeconds = x[j] * 1e-6;
      }
    }
  }

  // Runs the model at x and returns the mean square of the residuals (A^2).
  double MeanSquare(const double* x) {
    double shift = 0;
    Apply(x, &setup_, &shift, &gain_, &offset_);
    ++runs_;
    c_.runs.fetch_add(1, std::memory_order_relaxed);
    double ms = c_.refusedMeanSquare;
    if (c_.options.shortCircuit) {
      ran_ = shortCircuit_.Set(setup_);
      if (ran_) shortCircuit_.Sample(c_.times, shift, at_);
    } else {
      ran_ = model_.Run(setup_);
      if (ran_) model_.Sample(c_.times, shift, at_);
    }
    if (ran_) {
      double sum = 0;
      for (size_t i = 0; i < at_.size(); ++i) {
        const double r = Residual(i);
        sum += r * r;
      }
      ms = sum / static_cast<double>(at_.size());
      if (!std::isfinite(ms)) ms = c_.refusedMeanSquare;
    }
    c_.NoteMeanSquare(ms);
    return ms;
  }

  // The residuals of the last run (measured minus model; the measured current where the
  // model has none, kRefusedMiss times the largest current for a refused setup).
  void Residuals(std::vector<double>* r) const {
    r->resize(at_.size());
    for (size_t i = 0; i < at_.size(); ++i) {
      if (!ran_) {
        (*r)[i] = std::sqrt(c_.refusedMeanSquare);
      } else {
        (*r)[i] = Residual(i);
      }
    }
  }

  // The residual at point i of the last run: the comparison gain x measured - offset
  // less the model, divided by the gain, so that it is in the measured current's terms
  // and a gain below 1 does not shrink the noise (which would bias the gain low); where
  // the model has no current, the whole comparison.
  double Residual(size_t i) const {
    const double compared = gain_ * c_.currents[i] - offset_;
    return (std::isnan(at_[i]) ? compared : compared - at_[i]) / gain_;
  }

  // The last run: the model's, or the short circuit's with FitOptions::shortCircuit.
  bool ran() const { return ran_; }
  const ModelCurrent& model() const { return model_; }
  const std::vector<double>& at() const { return at_; }
  // The last run's comparison: the measured currents times gain less offset.
  double gain() const { return gain_; }
  double offset() const { return offset_; }
  uint64_t runs() const { return runs_; }
  FitContext& context() { return c_; }

 private:
  FitContext& c_;
  PinchParameters setup_;
  ModelCurrent model_;
  ShortCircuitCurrent shortCircuit_;
  bool ran_ = false;
  double gain_ = 1, offset_ = 0;
  std::vector<double> at_;
  uint64_t runs_ = 0;
};

struct StartOutcome {
  std::vector<double> x;  // the parameters' values at the start's best point
  double meanSquare = kNaN;
  uint64_t runs = 0;
};

// One start's search, in the unit cube of the bounds.
struct Search {
  const NloptLibrary& nlopt;
  Objective& objective;
  const std::vector<FreeParameter>& free;
  nlopt_opt opt = nullptr;
  std::vector<double> x;  // scratch, in the parameters' units

  void ToValues(const double* u) {
    for (size_t j = 0; j < free.size(); ++j)
      x[j] = free[j].lower + u[j] * (free[j].upper - free[j].lower);
  }

  static double Call(unsigned, const double* u, double*, void* data) {
    Search& s = *static_cast<Search*>(data);
    if (s.objective.context().cancel.load(std::memory_order_relaxed)) {
      s.nlopt.force_stop(s.opt);
      return s.objective.context().refusedMeanSquare;
    }
    s.ToValues(u);
    return s.objective.MeanSquare(s.x.data());
  }
};

StartOutcome RunStart(const NloptLibrary& nlopt, Objective& objective, const FitOptions& options,
                      int k) {
  const std::vector<FreeParameter>& free = options.free;
  const unsigned n = static_cast<unsigned>(free.size());
  std::vector<double> u(n), lower(n, 0.0), upper(n, 1.0), step(n, 0.1);
  if (k == 0) {
    for (unsigned j = 0; j < n; ++j)
      u[j] =
          std::clamp((free[j].start - free[j].lower) / (free[j].upper - free[j].lower), 0.0, 1.0);
  } else {
    HaltonPoint(static_cast<uint64_t>(k), static_cast<int>(n), u.data());
  }
  const uint64_t runsBefore = objective.runs();
  Search search{nlopt, objective, free, nullptr, std::vector<double>(n)};
  search.opt = nlopt.create(n >= 2 ? NLOPT_LN_BOBYQA : NLOPT_LN_SBPLX, n);
  nlopt.set_lower_bounds(search.opt, lower.data());
  nlopt.set_upper_bounds(search.opt, upper.data());
  nlopt.set_initial_step(search.opt, step.data());
  nlopt.set_min_objective(search.opt, &Search::Call, &search);
  nlopt.set_xtol_abs1(search.opt, 1e-7);
  nlopt.set_ftol_rel(search.opt, 1e-12);
  nlopt.set_maxeval(search.opt,
                    options.runsPerStart > 0 ? options.runsPerStart : 200 * static_cast<int>(n));
  double best = kNaN;
  const nlopt_result status = nlopt.optimize(search.opt, u.data(), &best);
  nlopt.destroy(search.opt);
  StartOutcome outcome;
  outcome.runs = objective.runs() - runsBefore;
  if (status == NLOPT_FORCED_STOP || status < 0 || std::isnan(best)) return outcome;
  search.ToValues(u.data());
  outcome.x = search.x;
  outcome.meanSquare = best;
  return outcome;
}

bool IsAbundance(const ParameterItem* item) {
  return item && (item->store == ItemStore::kAbundance1 || item->store == ItemStore::kAbundance2);
}

// Why the model cannot run the setup ("L = 0 nH: ...", "; " between the reasons), or
// empty.
std::string Refusal(const PinchParameters& setup) {
  std::string text;
  for (const ParameterProblem& p : ValidateParameters(setup)) {
    if (!text.empty()) text += "; ";
    text += p.message;
  }
  return text;
}

// What is wrong with the options, or empty.
std::string CheckOptions(const FitOptions& o) {
  if (o.free.empty()) return "a fit needs at least one --free parameter";
  if (o.free.size() > static_cast<size_t>(kMaxFreeParameters))
    return "a fit takes at most " + std::to_string(kMaxFreeParameters) + " free parameters";
  for (size_t j = 0; j < o.free.size(); ++j) {
    const FreeParameter& f = o.free[j];
    for (size_t i = 0; i < j; ++i) {
      if (o.free[i].name == f.name) return "--free " + f.name + " is given twice";
      // ksi1 and ksi2 are one value: each sets the other.
      if (IsAbundance(o.free[i].item) && IsAbundance(f.item))
        return "ksi1 and ksi2 cannot both be free: each sets the other";
    }
    if (!(std::isfinite(f.lower) && std::isfinite(f.upper) && f.lower < f.upper))
      return "--free " + f.name + ": the bounds need LO < HI";
    if (!std::isfinite(f.upper - f.lower))
      return "--free " + f.name + ": the bounds lie so far apart that their width overflows";
    if (!(f.start >= f.lower && f.start <= f.upper))
      return "--free " + f.name + ": the start lies outside the bounds";
    if (f.IsGain() && !(f.lower > 0)) return "--free gain: the bounds must lie above 0";
  }
  if (!(o.gain > 0 && std::isfinite(o.gain))) return "the gain must be above 0";
  if (!std::isfinite(o.offset)) return "the offset must be a finite number";
  if (o.starts < 1) return "a fit needs at least one start";
  // The setup at the start, and each parameter at each bound, must be ones the model
  // runs: a search among setups that cannot run finds nothing.
  PinchParameters start = o.setup;
  std::string ignored;  // a real field holds every finite value
  for (const FreeParameter& f : o.free)
    if (f.item) StoreItem(start, *f.item, f.start, &ignored);
  std::string problems = Refusal(start);
  if (!problems.empty()) return "the model cannot run the setup: " + problems;
  for (const FreeParameter& f : o.free) {
    if (!f.item) continue;
    for (const bool upper : {false, true}) {
      PinchParameters at = start;
      StoreItem(at, *f.item, upper ? f.upper : f.lower, &ignored);
      problems = Refusal(at);
      if (!problems.empty())
        return "--free " + f.name + ": the model cannot run its " + (upper ? "upper" : "lower") +
               " bound: " + problems;
    }
  }
  return "";
}

// The mean of values[i - halfWidth .. i + halfWidth] (fewer at the ends), summed in
// their order.
double WindowMean(const std::vector<double>& values, size_t i, size_t halfWidth) {
  const size_t from = i >= halfWidth ? i - halfWidth : 0;
  const size_t to = values.size() - 1 - i > halfWidth ? i + halfWidth : values.size() - 1;
  double sum = 0;
  for (size_t k = from; k <= to; ++k) sum += values[k];
  return sum / static_cast<double>(to - from + 1);
}

// The measured peak and dip of the window: found on the running mean, and their currents
// the means of their windows summed in order, which do not depend on the rounding of the
// sliding sum (anyone can redo them from the trace's points). Empty-featured when
// interrupted.
bool MeasuredFeatures(const std::vector<double>& timesUs, const std::vector<double>& currents,
                      const std::function<bool()>& interrupted, CurrentFeatures* features) {
  const size_t halfWidth = currents.size() / 100;
  const std::vector<double> smooth = RunningMean(currents, halfWidth, interrupted);
  if (smooth.size() != currents.size()) return false;
  CurrentFeatures f = FindCurrentFeatures(timesUs, smooth);
  auto inOrder = [&](double timeUs) {
    const size_t i = static_cast<size_t>(std::lower_bound(timesUs.begin(), timesUs.end(), timeUs) -
                                         timesUs.begin());
    return WindowMean(currents, i, halfWidth);
  };
  if (!currents.empty()) f.peakCurrent = inOrder(f.peakTime);
  if (f.hasDip) f.dipCurrent = inOrder(f.dipTime);
  *features = f;
  return true;
}

double Clamp(double v, double lo, double hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

std::vector<double> RunningMean(const std::vector<double>& values, size_t halfWidth,
                                const std::function<bool()>& interrupted) {
  const size_t n = values.size();
  std::vector<double> mean(n);
  // The window's sum is sum + compensation (Neumaier's): each value is added as it
  // enters the window and subtracted as it leaves it, and the compensation keeps what
  // the rounding of each step lost, so that a million steps do not drift.
  double sum = 0, compensation = 0;
  auto add = [&](double v) {
    const double t = sum + v;
    compensation += std::abs(sum) >= std::abs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  };
  size_t entered = 0, left = 0;  // values[0 .. entered) have entered, [0 .. left) left
  for (size_t i = 0; i < n; ++i) {
    if (i % kFitPollPoints == 0 && interrupted && interrupted()) return {};
    const size_t to = n - 1 - i > halfWidth ? i + halfWidth : n - 1;
    const size_t from = i >= halfWidth ? i - halfWidth : 0;
    while (entered <= to) add(values[entered++]);
    while (left < from) add(-values[left++]);
    mean[i] = (sum + compensation) / static_cast<double>(to - from + 1);
  }
  return mean;
}

std::string FreeParameter::Unit() const {
  if (IsGain()) return "";
  if (IsOffset()) return "A";
  if (!item) return "us";
  return item->unit;
}

bool FreeParameter::IsGain() const {
  return !item && name == kComparisonParameters[0].name;
}

bool FreeParameter::IsOffset() const {
  return !item && name == kComparisonParameters[1].name;
}

const ComparisonParameter* FindComparisonParameter(std::string_view name) {
  for (const ComparisonParameter& c : kComparisonParameters)
    if (name == c.name) return &c;
  return nullptr;
}

bool ParseFreeParameter(std::string_view text, const PinchParameters& setup, double shiftStart,
                        double traceSpan, FreeParameter* free, std::string* error) {
  FreeContext context;
  context.shiftStart = shiftStart;
  context.traceSpan = traceSpan;
  return ParseFreeParameter(text, setup, context, free, error);
}

bool ParseFreeParameter(std::string_view text, const PinchParameters& setup,
                        const FreeContext& context, FreeParameter* free, std::string* error) {
  const double shiftStart = context.shiftStart, traceSpan = context.traceSpan;
  const size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  const std::string where = "--free " + std::string(text) + ": ";
  FreeParameter f;
  f.name = std::string(name);
  const ComparisonParameter* comparison = FindComparisonParameter(name);
  if (name == kShiftName) {
    f.start = shiftStart;
  } else if (comparison) {
    f.start = f.IsGain() ? context.gainStart : context.offsetStart;
  } else {
    std::string problem;
    f.item = FindItemByName(name, &problem);
    if (!f.item) {
      *error = where + problem + " " + std::string(kShiftName) + " gain offset";
      return false;
    }
    if (f.item->store == ItemStore::kNearest || f.item->store == ItemStore::kNothing) {
      *error = where + f.name + " holds a whole number and cannot be fitted";
      return false;
    }
    f.start = ItemValue(setup, *f.item);
  }
  auto number = [](double v) {
    char t[32];
    FormatClassic(t, sizeof t, "%.6g", v);
    return std::string(t);
  };
  // Appended to, not " " + Unit(): GCC 12's optimiser draws a false -Wrestrict from the
  // insert at the front that the latter becomes.
  std::string unit;
  if (!f.Unit().empty()) unit.append(1, ' ').append(f.Unit());
  if (equals == std::string_view::npos) {
    if (comparison && f.IsGain()) {
      f.lower = std::min(comparison->lowest, f.start / 1.25);
      f.upper = std::max(comparison->highest, f.start * 1.25);
    } else if (comparison) {
      const double reach = comparison->highest * context.largestCurrent;
      if (!(reach > 0)) {
        *error = where + "the trace's current is 0, which gives no default bounds; give " + f.name +
                 "=LO:HI (A)";
        return false;
      }
      f.lower = f.start - reach;
      f.upper = f.start + reach;
    } else if (!f.item) {
      const double half = std::abs(traceSpan) / 4;
      f.lower = f.start - half;
      f.upper = f.start + half;
    } else if (const ExtensionItem* extension = ExtensionOf(*f.item)) {
      // Absolute bounds: the values such a parameter takes, from a start of 0 as well.
      f.lower = extension->lowest;
      f.upper = std::max(extension->highest, 2 * f.start);
    } else if (f.start == 0) {
      *error =
          where + f.name + " starts at 0, which has no default bounds; give " + f.name + "=LO:HI";
      return false;
    } else {
      f.lower = f.start > 0 ? f.start / 2 : f.start * 2;
      f.upper = f.start > 0 ? f.start * 2 : f.start / 2;
      if (f.item->store == ItemStore::kAbundance1 || f.item->store == ItemStore::kAbundance2) {
        f.lower = std::max(f.lower, 0.0);
        f.upper = std::min(f.upper, 1.0);
      }
    }
  } else {
    const std::string_view bounds = text.substr(equals + 1);
    const size_t colon = bounds.find(':');
    if (colon == std::string_view::npos || !ParseDecimal(bounds.substr(0, colon), &f.lower) ||
        !ParseDecimal(bounds.substr(colon + 1), &f.upper)) {
      *error = where + "give NAME=LO:HI, the bounds in " +
               (f.Unit().empty() ? std::string("numbers") : f.Unit());
      return false;
    }
    if (!(f.lower < f.upper)) {
      *error = where + "the lower bound must be below the upper one";
      return false;
    }
  }
  if (!std::isfinite(f.lower) || !std::isfinite(f.upper) || !std::isfinite(f.upper - f.lower)) {
    *error = where + "the bounds " + number(f.lower) + " .. " + number(f.upper) + unit +
             " lie so far apart that their width overflows a double; give bounds closer "
             "together";
    return false;
  }
  if (f.IsGain() && !(f.lower > 0)) {
    *error = where + "the gain's bounds must lie above 0";
    return false;
  }
  if (!(f.start >= f.lower && f.start <= f.upper)) {
    *error = where + "the start " + number(f.start) + unit + " lies outside the bounds " +
             number(f.lower) + " .. " + number(f.upper) + unit;
    return false;
  }
  *free = std::move(f);
  return true;
}

void HaltonPoint(uint64_t k, int dimensions, double* point) {
  static constexpr uint64_t kBases[kMaxFreeParameters] = {2, 3, 5, 7, 11, 13, 17, 19};
  for (int d = 0; d < dimensions && d < kMaxFreeParameters; ++d) {
    const uint64_t base = kBases[d];
    double f = 1, r = 0;
    for (uint64_t i = k; i > 0; i /= base) {
      f /= static_cast<double>(base);
      r += f * static_cast<double>(i % base);
    }
    point[d] = r;
  }
}

bool InvertMatrix(std::vector<double> a, size_t n, std::vector<double>* inverse) {
  std::vector<double> b(n * n, 0.0);
  for (size_t i = 0; i < n; ++i) b[i * n + i] = 1;
  double largest = 0;
  for (size_t i = 0; i < n; ++i) largest = std::max(largest, std::abs(a[i * n + i]));
  if (!(largest > 0)) return false;
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col])) pivot = r;
    if (!(std::abs(a[pivot * n + col]) > 1e-12 * largest)) return false;
    if (pivot != col) {
      for (size_t c = 0; c < n; ++c) {
        std::swap(a[col * n + c], a[pivot * n + c]);
        std::swap(b[col * n + c], b[pivot * n + c]);
      }
    }
    const double p = a[col * n + col];
    for (size_t c = 0; c < n; ++c) {
      a[col * n + c] /= p;
      b[col * n + c] /= p;
    }
    for (size_t r = 0; r < n; ++r) {
      if (r == col) continue;
      const double f = a[r * n + col];
      if (f == 0) continue;
      for (size_t c = 0; c < n; ++c) {
        a[r * n + c] -= f * a[col * n + c];
        b[r * n + c] -= f * b[col * n + c];
      }
    }
  }
  *inverse = std::move(b);
  return true;
}

CurrentFeatures FindCurrentFeatures(const std::vector<double>& timesUs,
                                    const std::vector<double>& currents) {
  CurrentFeatures f;
  size_t peak = currents.size();
  for (size_t i = 0; i < currents.size(); ++i) {
    if (std::isnan(currents[i])) continue;
    if (peak == currents.size() || currents[i] > currents[peak]) peak = i;
  }
  if (peak == currents.size()) return f;
  f.peakCurrent = currents[peak];
  f.peakTime = timesUs[peak];
  size_t dip = currents.size(), lastDefined = peak;
  for (size_t i = peak + 1; i < currents.size(); ++i) {
    if (std::isnan(currents[i])) continue;
    lastDefined = i;
    if (dip == currents.size() || currents[i] < currents[dip]) dip = i;
  }
  // A dip is a least current that the curve rises from again.
  if (dip < currents.size() && dip < lastDefined && currents[dip] < currents[lastDefined]) {
    f.hasDip = true;
    f.dipCurrent = currents[dip];
    f.dipTime = timesUs[dip];
  }
  return f;
}

FitResult FitCurrentTrace(const CurrentTrace& trace, const FitOptions& options) {
  FitResult result;
  result.error = CheckOptions(options);
  if (!result.error.empty()) return result;
  std::string loadError;
  const NloptLibrary* nlopt = LoadNloptLibrary(&loadError);
  if (!nlopt) {
    result.error = "the optimizer NLopt cannot be loaded: " + loadError;
    return result;
  }

  auto stopped = [&options] { return options.interrupted && options.interrupted(); };
  auto interruptedResult = [] {
    FitResult r;
    r.interrupted = true;
    return r;
  };
  FitContext context{options, {}, {}};
  double largest = 0;
  for (size_t i = 0; i < trace.times.size(); ++i) {
    if (i % kFitPollPoints == 0 && stopped()) return interruptedResult();
    const double us = trace.times[i] * 1e6;
    if (us < options.windowFrom || us > options.windowTo) continue;
    context.times.push_back(trace.times[i]);
    context.currents.push_back(trace.currents[i]);
    largest = std::max(largest, std::abs(trace.currents[i]));
  }
  if (context.times.size() < kMinTracePoints) {
    result.error = "the window holds " + std::to_string(context.times.size()) +
                   " points of the trace; a fit needs at least " + std::to_string(kMinTracePoints);
    return result;
  }
  const size_t m = context.times.size();
  std::vector<double> timesUs(m);
  for (size_t i = 0; i < m; ++i) timesUs[i] = context.times[i] * 1e6;
  if (!MeasuredFeatures(timesUs, context.currents, stopped, &result.measured))
    return interruptedResult();
  if (!(result.measured.peakCurrent >= kMinPeakCurrent)) {
    const std::string peak = ClassicText("%.6g", result.measured.peakCurrent);
    FitResult none;
    none.error = std::string("the current in the window does not rise above 1 mA (its peak is ") +
                 peak +
                 " A): there is no discharge current to fit; a trace of negative current needs "
                 "its sign turned";
    return none;
  }
  const double refusedMiss = kRefusedMiss * (largest > 0 ? largest : 1.0);
  context.refusedMeanSquare = refusedMiss * refusedMiss;

  // The starts side by side; the calling thread watches and reports.
  const int starts = options.starts;
  std::vector<StartOutcome> outcomes(static_cast<size_t>(starts));
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable startDone;
  int done = 0;
  auto work = [&] {
    Objective objective(context);
    for (;;) {
      const int k = next.fetch_add(1);
      if (k >= starts || context.cancel.load()) break;
      outcomes[static_cast<size_t>(k)] = RunStart(*nlopt, objective, options, k);
      {
        std::lock_guard lock(mutex);
        ++done;
      }
      startDone.notify_one();
    }
    std::lock_guard lock(mutex);
    startDone.notify_one();
  };
  const int jobs = std::clamp(options.jobs, 1, starts);
  std::vector<std::thread> workers;
  for (int i = 0; i < jobs; ++i) workers.emplace_back(work);
  auto report = [&](int startsDone) {
    if (!options.progress) return;
    FitProgress p;
    p.modelRuns = context.runs.load();
    p.startsDone = startsDone;
    p.starts = starts;
    p.bestRms = std::sqrt(context.bestMeanSquare.load());
    options.progress(p);
  };
  for (;;) {
    int finished;
    {
      std::unique_lock lock(mutex);
      startDone.wait_for(lock, std::chrono::milliseconds(50), [&] { return done == starts; });
      finished = done;
    }
    if (options.interrupted && options.interrupted()) context.cancel = true;
    if (finished == starts || context.cancel) break;
    report(finished);
  }
  for (std::thread& t : workers) t.join();
  if (context.cancel) return interruptedResult();
  report(starts);

  // The best start: the least measure, ties to the lower number.
  int best = -1;
  for (int k = 0; k < starts; ++k) {
    const StartOutcome& o = outcomes[static_cast<size_t>(k)];
    if (o.x.empty()) continue;
    if (best < 0 || o.meanSquare < outcomes[static_cast<size_t>(best)].meanSquare) best = k;
  }
  result.starts = starts;
  for (const StartOutcome& o : outcomes) result.modelRuns += o.runs;
  const size_t n = options.free.size();
  std::vector<double> x(n);
  if (best < 0) {
    for (size_t j = 0; j < n; ++j) x[j] = options.free[j].start;
  } else {
    x = outcomes[static_cast<size_t>(best)].x;
    result.bestStart = best;
    result.bestStartRuns = outcomes[static_cast<size_t>(best)].runs;
  }

  // The optimum once more, in full.
  if (stopped()) return interruptedResult();
  Objective objective(context);
  const double meanSquare = objective.MeanSquare(x.data());
  result.points = m;
  result.rms = std::sqrt(meanSquare);
  result.fitted = options.setup;
  double shiftSeconds = 0;
  objective.Apply(x.data(), &result.fitted, &shiftSeconds, &result.gain, &result.offset);
  const bool shiftFree = std::any_of(options.free.begin(), options.free.end(),
                                     [](const FreeParameter& f) { return f.IsShift(); });
  result.shift = shiftFree ? shiftSeconds * 1e6 : options.shiftUs;
  result.shortCircuit = options.shortCircuit;
  result.runnable = objective.ran();
  if (!result.runnable) {
    std::string refusal;
    if (options.shortCircuit) {
      ShortCircuitCurrent().Set(result.fitted, &refusal);
    } else {
      refusal = Refusal(result.fitted);
    }
    FitResult none;
    none.error =
        "the model cannot run the best setup that the fit found, so nothing is fitted: " + refusal;
    return none;
  }
  if (!options.shortCircuit) {
    const ModelCurrent& model = objective.model();
    result.stopCode = model.stopCode();
    result.stopReason = model.stopReason();
    result.stopTime = (model.endTime() + shiftSeconds) * 1e6;
  }
  result.times = context.times;
  result.measuredCurrents = context.currents;
  for (double& c : result.measuredCurrents) c = result.gain * c - result.offset;
  result.modelCurrents = objective.at();
  objective.Residuals(&result.residuals);
  // For the picture, in the terms of the compared current (the RMS stays the measured's).
  for (double& r : result.residuals) r *= result.gain;
  for (size_t i = 0; i < m; ++i) {
    if (result.runnable && std::isnan(result.modelCurrents[i])) ++result.pointsAfterEnd;
  }
  result.model = FindCurrentFeatures(timesUs, result.modelCurrents);
  result.rmsShare =
      result.measured.peakCurrent > 0 ? result.rms / result.measured.peakCurrent : kNaN;
  result.reached =
      result.runnable && result.pointsAfterEnd == 0 && result.rmsShare <= kReachedRmsShare;

  // The Jacobian of the residuals by central differences (one-sided at a bound). A
  // point with no model current on one side (the run ends before it there) takes the
  // difference on the other side, and none at all when it has none on either: the
  // derivative is that of the smooth part of the measure, never a jump across a stop.
  std::vector<double> jacobian(m * n, 0.0), up, down, xs = x;
  const std::vector<double> atOptimum = objective.at();
  for (size_t j = 0; j < n; ++j) {
    const FreeParameter& f = options.free[j];
    if (f.IsGain() || f.IsOffset()) {
      // The comparison moves the measured side, not the model: the residual is
      // measured - (model + offset) / gain, whose derivative is (model + offset) / gain^2
      // for the gain and -1 / gain for the offset.
      const double g = result.gain;
      for (size_t i = 0; i < m; ++i)
        if (!std::isnan(atOptimum[i]))
          jacobian[i * n + j] = f.IsGain() ? (atOptimum[i] + result.offset) / (g * g) : -1 / g;
      continue;
    }
    const double h = 1e-3 * (f.upper - f.lower);
    const double hi = Clamp(x[j] + h, f.lower, f.upper);
    const double lo = Clamp(x[j] - h, f.lower, f.upper);
    if (stopped()) return interruptedResult();
    xs[j] = hi;
    objective.MeanSquare(xs.data());
    up = objective.at();
    xs[j] = lo;
    objective.MeanSquare(xs.data());
    down = objective.at();
    xs[j] = x[j];
    for (size_t i = 0; i < m; ++i) {
      if (std::isnan(atOptimum[i])) continue;
      const bool u = !std::isnan(up[i]), d = !std::isnan(down[i]);
      // The residual is measured minus model over the gain: its derivative is minus the
      // model's over the gain.
      double slope = 0;
      if (u && d && hi > lo) {
        slope = (up[i] - down[i]) / (hi - lo);
      } else if (u && hi > x[j]) {
        slope = (up[i] - atOptimum[i]) / (hi - x[j]);
      } else if (d && x[j] > lo) {
        slope = (atOptimum[i] - down[i]) / (x[j] - lo);
      }
      jacobian[i * n + j] = -slope / result.gain;
    }
  }
  result.modelRuns += objective.runs();

  // J^T J in coordinates scaled by the bounds' widths, so that the units do not decide
  // which parameter counts as undetermined: one whose column is (next to) zero has no
  // uncertainty, and the others' come from the rest of the matrix.
  std::vector<double> width(n), normal(n * n, 0.0);
  for (size_t j = 0; j < n; ++j) width[j] = options.free[j].upper - options.free[j].lower;
  std::vector<double> sums(n * n, 0.0);  // each over the points in their order
  for (size_t i = 0; i < m; ++i) {
    if (i % kFitPollPoints == 0 && stopped()) return interruptedResult();
    const double* row = &jacobian[i * n];
    for (size_t a = 0; a < n; ++a)
      for (size_t b = 0; b < n; ++b) sums[a * n + b] += row[a] * row[b];
  }
  double largestDiagonal = 0;
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = 0; b < n; ++b) normal[a * n + b] = sums[a * n + b] * width[a] * width[b];
    largestDiagonal = std::max(largestDiagonal, normal[a * n + a]);
  }
  std::vector<size_t> kept;
  for (size_t j = 0; j < n; ++j)
    if (normal[j * n + j] > 1e-12 * largestDiagonal) kept.push_back(j);
  result.covariance.assign(n * n, kNaN);
  const size_t k = kept.size();
  std::vector<double> part(k * k), inverse;
  for (size_t a = 0; a < k; ++a)
    for (size_t b = 0; b < k; ++b) part[a * k + b] = normal[kept[a] * n + kept[b]];
  if (k > 0 && m > n && result.runnable && InvertMatrix(part, k, &inverse) &&
      options.derivativeNoise > 0) {
    // An integrated record of dI/dt: its noise is a random walk, not independent from point
    // to point, so the covariance is the sandwich (J^T J)^-1 J^T S J (J^T J)^-1 with S the
    // walk's: a step of variance (noise dt)^2 between points (and the walk from the record's
    // start to the window's first point), plus the ramp that the baseline mean's own
    // uncertainty integrates to.
    const double q = options.derivativeNoise * options.derivativeNoise;
    std::vector<double> steps(m, 0.0);
    for (size_t i = 0; i < trace.times.size() && trace.times[i] < context.times[0]; ++i) {
      const double dt = trace.times[i + 1] - trace.times[i];
      steps[0] += q * dt * dt;
    }
    for (size_t i = 1; i < m; ++i) {
      const double dt = context.times[i] - context.times[i - 1];
      steps[i] = q * dt * dt;
    }
    const double start = trace.times.empty() ? 0 : trace.times.front();
    std::vector<double> suffix(k, 0.0), ramp(k, 0.0), middle(k * k, 0.0);
    for (size_t i = 0; i < m; ++i)
      for (size_t a = 0; a < k; ++a)
        ramp[a] += jacobian[i * n + kept[a]] * width[kept[a]] * (context.times[i] - start);
    for (size_t i = m; i-- > 0;) {
      if (i % kFitPollPoints == 0 && stopped()) return interruptedResult();
      for (size_t a = 0; a < k; ++a) suffix[a] += jacobian[i * n + kept[a]] * width[kept[a]];
      for (size_t a = 0; a < k; ++a)
        for (size_t b = 0; b < k; ++b) middle[a * k + b] += steps[i] * suffix[a] * suffix[b];
    }
    const double meanVariance = options.derivativeMeanSigma * options.derivativeMeanSigma;
    for (size_t a = 0; a < k; ++a)
      for (size_t b = 0; b < k; ++b) middle[a * k + b] += meanVariance * ramp[a] * ramp[b];
    std::vector<double> left(k * k, 0.0);  // inverse x middle
    for (size_t a = 0; a < k; ++a)
      for (size_t c = 0; c < k; ++c)
        for (size_t b = 0; b < k; ++b) left[a * k + b] += inverse[a * k + c] * middle[c * k + b];
    for (size_t a = 0; a < k; ++a) {
      for (size_t b = 0; b < k; ++b) {
        double scaled = 0;
        for (size_t c = 0; c < k; ++c) scaled += left[a * k + c] * inverse[c * k + b];
        const size_t ja = kept[a], jb = kept[b];
        const double v = scaled * width[ja] * width[jb];
        result.covariance[ja * n + jb] = std::isfinite(v) ? v : kNaN;
      }
    }
  } else if (k > 0 && m > n && result.runnable && !inverse.empty()) {
    const double s2 = meanSquare * static_cast<double>(m) / static_cast<double>(m - n);
    for (size_t a = 0; a < k; ++a) {
      for (size_t b = 0; b < k; ++b) {
        const size_t ja = kept[a], jb = kept[b];
        const double c = s2 * inverse[a * k + b] * width[ja] * width[jb];
        result.covariance[ja * n + jb] = std::isfinite(c) ? c : kNaN;
      }
    }
  }
  for (size_t j = 0; j < n; ++j) {
    FittedParameter p;
    p.free = options.free[j];
    p.value = x[j];
    const double variance = result.covariance[j * n + j];
    if (variance >= 0 && std::isfinite(variance)) p.uncertainty = std::sqrt(variance);
    p.atBound = x[j] <= p.free.lower || x[j] >= p.free.upper;
    result.parameters.push_back(std::move(p));
  }
  return result;
}

}  // namespace micropinch
