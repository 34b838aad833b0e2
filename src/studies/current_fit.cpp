#include "studies/current_fit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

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
  // --pinch: the measured pinch (us, trace time) and A per us of the difference.
  bool pinch = false;
  double pinchUs = 0, pinchScale = 0;
  std::atomic<bool> cancel{false};
  std::atomic<uint64_t> runs{0};
  // NaN until the first run has been measured.
  std::atomic<double> bestMeanSquare{kNaN};

  // Lowers the shared minimum without a lock. A failed exchange reloads best, so the loop tests
  // again and gives up once another thread has stored something as low. Relaxed order is enough
  // because the value only feeds the progress report and guards no other data.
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
  double MeanSquare(const double* x) { return Measure(x, nullptr, nullptr, nullptr); }

  // MeanSquare and ResidualsInto at once, the model's current at a long trace's points
  // and their residuals in parts side by side when sideBySide is given (the same values
  // however they are spread). Returns the sum of the squares of r, added in their order
  // from the first (as the mean square adds them), or NaN for a refused measure, whose
  // r holds the refused miss.
  double EvaluateInto(const double* x, double* r, unsigned char* smooth,
                      const SideBySide* sideBySide = nullptr) {
    Measure(x, r, smooth, sideBySide);
    return refused_ ? kNaN : sumOfSquares_;
  }

  // us, trace time: the last run's stop, after which its points are misses (NaN for a
  // refused setup, a short circuit and a stop on "CUR < 0", whose current goes on as 0).
  double edgeUs() const { return edgeUs_; }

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

  // The same into r, the window's points and with --pinch the pinch's residual after
  // them (FitContext::pinch), the refused miss at every one when the last run's measure
  // was the refused one. A residual is smooth where the model has a current, and the
  // pinch's wherever the run ran; a miss is not.
  void ResidualsInto(double* r, unsigned char* smooth) const {
    for (size_t i = 0; i < at_.size(); ++i) {
      if (refused_) {
        r[i] = std::sqrt(c_.refusedMeanSquare);
        smooth[i] = 0;
      } else {
        r[i] = Residual(i);
        smooth[i] = std::isnan(at_[i]) ? 0 : 1;
      }
    }
    if (c_.pinch) {
      const size_t i = at_.size();
      r[i] = refused_ ? std::sqrt(c_.refusedMeanSquare) : pinchResidual_;
      smooth[i] = refused_ ? 0 : 1;
    }
  }

 private:
  // The residuals of the last run at the points from .. to - 1 into r, and whether each
  // is smooth (Residual, ResidualsInto) as the run ran.
  void ResidualsOf(size_t from, size_t to, double* r, unsigned char* smooth) const {
    const double* at = at_.data();
    const double* currents = c_.currents.data();
    const double gain = gain_, offset = offset_;
    for (size_t i = from; i < to; ++i) {
      const double compared = gain * currents[i] - offset;
      const bool miss = std::isnan(at[i]);
      r[i] = (miss ? compared : compared - at[i]) / gain;
      smooth[i] = miss ? 0 : 1;
    }
  }

  // The run at x and its mean square; with r, the residuals as ResidualsInto leaves them,
  // the points in parts side by side when sideBySide is given and the trace is long.
  double Measure(const double* x, double* into, unsigned char* smoothInto,
                 const SideBySide* sideBySide) {
    const size_t m = at_.size();
    bool residualsDone = false;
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
      const size_t parts = into && sideBySide ? m / kFitPartPoints : 1;
      if (ran_ && parts > 1) {
        const std::span<const double> times(c_.times);
        const std::span<double> at(at_);
        (*sideBySide)(parts, [&](size_t part) {
          const size_t from = m * part / parts, to = m * (part + 1) / parts;
          model_.Sample(times.subspan(from, to - from), shift, at.subspan(from, to - from));
          ResidualsOf(from, to, into, smoothInto);
        });
        residualsDone = true;
      } else if (ran_) {
        model_.Sample(c_.times, shift, at_);
      }
    }
    pinchResidual_ = std::sqrt(c_.refusedMeanSquare);
    if (ran_) {
      double sum = 0;
      if (into) {
        if (!residualsDone) ResidualsOf(0, m, into, smoothInto);
        for (size_t i = 0; i < m; ++i) sum += into[i] * into[i];
      } else {
        for (size_t i = 0; i < m; ++i) {
          const double r = Residual(i);
          sum += r * r;
        }
      }
      if (c_.pinch) {
        pinchResidual_ = (c_.pinchUs - PinchUs(shift)) * c_.pinchScale;
        sum += pinchResidual_ * pinchResidual_;
        ms = sum / static_cast<double>(at_.size() + 1);
      } else {
        ms = sum / static_cast<double>(at_.size());
      }
      sumOfSquares_ = sum;
      if (!std::isfinite(ms)) ms = c_.refusedMeanSquare;
    }
    refused_ = !ran_ || ms == c_.refusedMeanSquare;
    if (refused_ || c_.options.shortCircuit || model_.stopCode() == 1)
      edgeUs_ = kNaN;  // no stop after which points turn into misses
    else
      edgeUs_ = (model_.endTime() + shift) * 1e6;
    c_.NoteMeanSquare(ms);
    if (into) {
      if (refused_) {
        ResidualsInto(into, smoothInto);
      } else if (c_.pinch) {
        into[at_.size()] = pinchResidual_;
        smoothInto[at_.size()] = 1;
      }
    }
    return ms;
  }

 public:
  // The measure's sum of squares (A^2) at x: the mean square times its terms.
  double SumOfSquares(const double* x) {
    const double ms = MeanSquare(x);
    return ms * static_cast<double>(at_.size() + (c_.pinch ? 1 : 0));
  }

  // us, trace time of the last run's pinch (its least radius), the model's time zero at
  // shiftSeconds.
  double PinchUs(double shiftSeconds) const { return (model_.pinchTime() + shiftSeconds) * 1e6; }
  // A, the pinch's residual of the last run (FitContext::pinch).
  double pinchResidual() const { return pinchResidual_; }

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
  bool refused_ = true;
  double pinchResidual_ = 0;
  double edgeUs_ = kNaN;
  double sumOfSquares_ = 0;  // of the last run's residuals, the pinch's among them
  double gain_ = 1, offset_ = 0;
  std::vector<double> at_;
  uint64_t runs_ = 0;
};

// Runs work(worker, k) for each k of 0 .. count - 1 on up to `jobs` threads, this one
// among them (worker 0); each thread takes the next k when it is done with one, and
// names its own slot 0 .. jobs - 1 as worker. Returns when all are done.
void RunSideBySide(int jobs, size_t count, const std::function<void(int worker, size_t k)>& work) {
  std::atomic<size_t> next{0};
  auto loop = [&](int worker) {
    for (size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) work(worker, k);
  };
  std::vector<std::jthread> threads;
  const int threadCount = static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), count));
  for (int w = 1; w < threadCount; ++w) threads.emplace_back(loop, w);
  loop(0);
}

using Slots = std::span<const std::unique_ptr<Objective>>;

// Runs work(k, slots, stop) for each k of 0 .. count - 1 side by side: the objectives
// shared out among as many groups as there are items (or objectives), each group's
// thread taking the next k when it is done with one, `slots` its group's objectives (as
// many threads as work may use) and `stop` what it polls. The calling thread polls
// `stopped` meanwhile; false when it said stop (the work then ends after the refits
// under way). With one group, the items one after another on every objective.
bool RunInGroups(
    Slots objectives, size_t count,
    const std::function<void(size_t k, Slots slots, const std::function<bool()>& stop)>& work,
    const std::function<bool()>& stopped) {
  const size_t groups = std::min(count, objectives.size());
  if (groups <= 1) {
    for (size_t k = 0; k < count; ++k) {
      work(k, objectives, stopped);
      if (stopped()) return false;
    }
    return true;
  }
  std::atomic<bool> stop{false};
  const std::function<bool()> stopping = [&stop] { return stop.load(); };
  std::atomic<size_t> next{0};
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  size_t groupsDone = 0;
  {
    std::vector<std::jthread> threads;
    size_t from = 0;
    for (size_t g = 0; g < groups; ++g) {
      const size_t size = objectives.size() / groups + (g < objectives.size() % groups ? 1 : 0);
      threads.emplace_back([&, slots = objectives.subspan(from, size)] {
        for (size_t k = next.fetch_add(1); k < count && !stop.load(); k = next.fetch_add(1))
          work(k, slots, stopping);
        std::lock_guard lock(doneMutex);
        ++groupsDone;
        doneChanged.notify_all();
      });
      from += size;
    }
    std::unique_lock lock(doneMutex);
    while (groupsDone < groups) {
      doneChanged.wait_for(lock, std::chrono::milliseconds(50));
      if (!stop.load() && stopped()) stop = true;
    }
  }
  return !stop.load() && !stopped();
}

// A profile's refit (profile_likelihood.h): the free parameters but the held one, first
// one least-squares descent from x (LeastSquaresDescent), its evaluations on the search's
// objectives, one per worker. A refit that says chi^2 rose by less than 1 (outside
// bestSumOfSquares + chiSquareUnit) is conclusive, as a better refit would only lower
// it; one that says it rose by more may be a descent caught where the run stops inside
// the window (its misses are flat in the parameters). Where its end has such misses, it
// is checked by a search of its own (kRefitCheckSamples points and kRefitCheckDescents
// descents) in a box of kRefitCheckBox sigmas about where the covariance puts the others
// for the held value (`best` moved along `slopes`, the others' regression on the held
// one; over the others' bounds from x where the held one has no regression), the lower
// of the two kept. Leaves the refitted values in x and returns their sum of squares (NaN
// when there is none); with one free parameter, the sum of squares at x. The refit's
// threads are as many as its objectives; `stop` ends it, and *runs counts the model runs
// of its descents and searches.
constexpr double kRefitCheckBox = 8;
constexpr int kRefitCheckSamples = 8;
constexpr int kRefitCheckDescents = 2;
double RefitHeld(std::span<const std::unique_ptr<Objective>> objectives, const FitOptions& options,
                 size_t rows, double bestSumOfSquares, double chiSquareUnit,
                 const std::vector<double>& best, const std::vector<double>& slopes,
                 const std::vector<double>& sigmas, const std::vector<double>& optimumCurrents,
                 size_t held, double value, std::vector<double>& x,
                 const std::function<bool()>& stop, uint64_t* runs) {
  const std::vector<FreeParameter>& free = options.free;
  const size_t n = free.size();
  x[held] = value;
  if (n == 1) {
    ++*runs;
    return objectives.front()->SumOfSquares(x.data());
  }
  LeastSquaresProblem problem;
  problem.residuals = rows;
  for (size_t j = 0; j < n; ++j) {
    if (j == held) continue;
    problem.lower.push_back(free[j].lower);
    problem.upper.push_back(free[j].upper);
    problem.start.push_back(std::clamp(x[j], free[j].lower, free[j].upper));
  }
  problem.evaluateInParts = [&objectives, held, value, n](int worker, const double* y, double* r,
                                                          unsigned char* smooth,
                                                          const SideBySide& sideBySide) {
    double at[kMaxFreeParameters];
    for (size_t j = 0, k = 0; j < n; ++j) at[j] = j == held ? value : y[k++];
    return objectives[static_cast<size_t>(worker)]->EvaluateInto(at, r, smooth, &sideBySide);
  };
  problem.edge = [&objectives](int worker) {
    return objectives[static_cast<size_t>(worker)]->edgeUs();
  };
  LeastSquaresOptions search;
  search.jobs = static_cast<int>(objectives.size());
  search.runsPerDescent = options.runsPerStart;
  search.watch = [&stop](const SearchProgress&) { return stop && stop(); };
  LeastSquaresResult found = LeastSquaresDescent(problem, search);
  if (found.cancelled || !found.error.empty()) return kNaN;
  *runs += found.runs;
  // Caught where the run stops inside the window: its end has no current at points where
  // the optimum's run has one (one run more to tell).
  auto caught = [&] {
    if (found.best.size() != n - 1) return true;
    std::vector<double> at = x;
    for (size_t j = 0, k = 0; j < n; ++j)
      if (j != held) at[j] = found.best[k++];
    Objective& objective = *objectives.front();
    objective.SumOfSquares(at.data());
    ++*runs;
    for (size_t i = 0; i < optimumCurrents.size(); ++i)
      if (std::isnan(objective.at()[i]) && !std::isnan(optimumCurrents[i])) return true;
    return false;
  };
  if (!(found.bestSumOfSquares < bestSumOfSquares + chiSquareUnit) && caught()) {
    LeastSquaresProblem near = problem;
    if (slopes.size() == n) {
      for (size_t j = 0, k = 0; j < n; ++j) {
        if (j == held) continue;
        const double centre =
            std::clamp(best[j] + slopes[j] * (value - best[held]), free[j].lower, free[j].upper);
        const double half = kRefitCheckBox * sigmas[j];
        if (std::isfinite(half) && half > 0) {
          near.lower[k] = std::max(free[j].lower, centre - half);
          near.upper[k] = std::min(free[j].upper, centre + half);
        }
        near.start[k] = centre;
        ++k;
      }
    }
    LeastSquaresOptions checking = search;
    checking.samples = kRefitCheckSamples;
    checking.descents = kRefitCheckDescents;
    LeastSquaresResult second = LeastSquaresSearch(near, checking);
    if (second.cancelled || !second.error.empty()) return kNaN;
    *runs += second.runs;
    if (second.bestSumOfSquares < found.bestSumOfSquares || std::isnan(found.bestSumOfSquares))
      found = std::move(second);
  }
  if (found.best.size() != n - 1) return kNaN;
  for (size_t j = 0, k = 0; j < n; ++j)
    if (j != held) x[j] = found.best[k++];
  return found.bestSumOfSquares;
}

// A null item, which is the time shift, is not an abundance.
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
  if (o.starts < 0) return "a fit needs at least one start";
  if (o.pinch != PinchTiming::kOff && o.shortCircuit)
    return "--pinch needs the model's run: a short-circuit shot has no pinch";
  if (!(o.pointNoise >= 0) || !std::isfinite(o.pointNoise))
    return "the noise of one point must be a finite current of 0 or more";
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

// Gauss-Jordan elimination with row pivoting on a row-major matrix. The matrix is taken by value
// because it is worked down to the identity while the same row operations turn b from the identity
// into the inverse. On failure *inverse is left as it was.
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
    // The limit is relative to the largest original diagonal entry, so it does not depend on the
    // matrix's overall scale. The negated comparison also rejects a NaN pivot.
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
    // Rows above the pivot are cleared as well as those below, so no back substitution is needed.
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

// NaN samples are skipped, and an index equal to the size means nothing found. Currents 1, 5, 2, 3
// have their peak at 5 and a dip at 2; with 1, 5, 3, 2 the least value is also the last, so no dip
// is reported. The strict comparisons keep the first of equal values.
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

double ModelSlope(double at, double up, double down, double x, double lo, double hi) {
  const bool u = !std::isnan(up), d = !std::isnan(down);
  if (u && d && hi > lo) return (up - down) / (hi - lo);
  if (u && hi > x) return (up - at) / (hi - x);
  if (d && x > lo) return (at - down) / (x - lo);
  return 0;
}

FitResult FitCurrentTrace(const CurrentTrace& trace, const FitOptions& options) {
  FitResult result;
  result.error = CheckOptions(options);
  if (!result.error.empty()) return result;
  auto stopped = [&options] { return options.interrupted && options.interrupted(); };
  auto interruptedResult = [] {
    FitResult r;
    r.interrupted = true;
    return r;
  };
  FitContext context{options, {}, {}};
  // The measured pinch, on the trace from the window's start to its end.
  {
    std::vector<double> tailUs, tailCurrents;
    for (size_t i = 0; i < trace.times.size(); ++i) {
      if (i % kFitPollPoints == 0 && stopped()) return interruptedResult();
      const double us = trace.times[i] * 1e6;
      if (us < options.windowFrom) continue;
      tailUs.push_back(us);
      tailCurrents.push_back(trace.currents[i]);
    }
    bool dipInterrupted = false;
    result.measuredDip = FindPinchDip(tailUs, tailCurrents, stopped, &dipInterrupted);
    if (dipInterrupted) return interruptedResult();
  }
  double windowTo = options.windowTo;
  if (options.pinch != PinchTiming::kOff) {
    if (options.pinch == PinchTiming::kMeasuredDip && !result.measuredDip.found) {
      result.error =
          "--pinch auto: the trace shows no dip after its peak (none " +
          ClassicText("%.3g", 100 * kDipPeakShare) +
          " % of the peak deep and out of the noise that the current rises from again); give "
          "the pinch's time, --pinch US";
      return result;
    }
    context.pinch = true;
    context.pinchUs =
        options.pinch == PinchTiming::kGiven ? options.pinchUs : result.measuredDip.time;
    // The model has no current after its pinch, so the window ends where the fall into
    // the dip begins (or at a pinch time given).
    if (!std::isfinite(windowTo))
      windowTo =
          options.pinch == PinchTiming::kGiven ? context.pinchUs : result.measuredDip.fallTime;
  }
  double largest = 0;
  for (size_t i = 0; i < trace.times.size(); ++i) {
    if (i % kFitPollPoints == 0 && stopped()) return interruptedResult();
    const double us = trace.times[i] * 1e6;
    if (us < options.windowFrom || us > windowTo) continue;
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
  result.measured.hasDip = result.measuredDip.found;
  result.measured.dipTime = result.measuredDip.found ? result.measuredDip.time : 0;
  result.measured.dipCurrent = result.measuredDip.found ? result.measuredDip.current : 0;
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
  if (context.pinch) {
    std::vector<double> spacing(m - 1);
    for (size_t i = 0; i + 1 < m; ++i) spacing[i] = timesUs[i + 1] - timesUs[i];
    const auto middle = spacing.begin() + static_cast<std::ptrdiff_t>(spacing.size() / 2);
    std::nth_element(spacing.begin(), middle, spacing.end());
    result.pinch.used = true;
    result.pinch.measuredUs = context.pinchUs;
    result.pinch.windowToUs = windowTo;
    result.pinch.sigmaUs =
        options.pinch == PinchTiming::kMeasuredDip
            ? std::max(*middle, result.measuredDip.time - result.measuredDip.fallTime)
            : *middle;
    result.pinch.noise = options.pointNoise > 0
                             ? options.pointNoise
                             : std::max(PointNoise(context.currents),
                                        kPinchNoiseFloor * result.measured.peakCurrent);
    context.pinchScale = result.pinch.noise / result.pinch.sigmaUs;
  }

  // The search, each thread with a model run of its own, over the window's points and
  // with --pinch the pinch's residual.
  const size_t n = options.free.size();
  const size_t rows = m + (context.pinch ? 1 : 0);
  const int jobs = std::max(options.jobs, 1);
  std::vector<std::unique_ptr<Objective>> objectives;
  // For a long trace each made by a thread of its own: the first touch of its buffers is
  // dearer than starting the threads.
  objectives.resize(static_cast<size_t>(jobs));
  RunSideBySide(m >= 2 * kFitPartPoints ? jobs : 1, objectives.size(),
                [&](int, size_t k) { objectives[k] = std::make_unique<Objective>(context); });
  LeastSquaresProblem problem;
  problem.residuals = rows;
  for (const FreeParameter& f : options.free) {
    problem.lower.push_back(f.lower);
    problem.upper.push_back(f.upper);
    problem.start.push_back(f.start);
  }
  problem.evaluateInParts = [&objectives](int worker, const double* x, double* r,
                                          unsigned char* smooth, const SideBySide& sideBySide) {
    return objectives[static_cast<size_t>(worker)]->EvaluateInto(x, r, smooth, &sideBySide);
  };
  problem.edge = [&objectives](int worker) {
    return objectives[static_cast<size_t>(worker)]->edgeUs();
  };
  LeastSquaresOptions search;
  search.samples = options.samples;
  search.descents = options.starts;
  search.jobs = jobs;
  search.runsPerDescent = options.runsPerStart;
  auto report = [&](const SearchProgress& s) {
    if (!options.progress) return;
    FitProgress p;
    p.modelRuns = context.runs.load();
    p.startsDone = s.descentsDone;
    p.starts = s.descents;
    p.bestRms = std::sqrt(context.bestMeanSquare.load());
    options.progress(p);
  };
  search.watch = [&](const SearchProgress& s) {
    if (stopped()) return true;
    report(s);
    return false;
  };
  const LeastSquaresResult found = LeastSquaresSearch(problem, search);
  if (found.cancelled || stopped()) return interruptedResult();
  if (!found.error.empty()) {
    result.error = found.error;
    return result;
  }
  {
    SearchProgress last;
    last.descentsDone = last.descents = static_cast<int>(found.descents.size());
    report(last);
  }
  // The RMS of the measure the search minimizes (the pinch's residual among its terms).
  const double terms = static_cast<double>(rows);
  auto rmsOf = [terms](double sumOfSquares) { return std::sqrt(sumOfSquares / terms); };
  result.starts = static_cast<int>(found.descents.size());
  result.samples = static_cast<int>(found.sampleRuns) - 1;
  result.modelRuns = found.runs;
  for (size_t d = 0; d < found.descents.size(); ++d) {
    const Descent& descent = found.descents[d];
    result.descents.push_back({descent.begin, descent.end, rmsOf(descent.sumOfSquares),
                               descent.runs, descent.sample, descent.minimum, descent.wall});
  }
  for (const Minimum& minimum : found.minima)
    result.minima.push_back({minimum.x, rmsOf(minimum.sumOfSquares), minimum.descents});
  for (size_t d = 0; d < result.descents.size(); ++d) {
    if (result.descents[d].minimum == 0) {
      result.bestStart = static_cast<int>(d);
      result.bestStartRuns = result.descents[d].runs;
      break;
    }
  }
  std::vector<double> x = found.best;

  // The optimum once more, in full.
  if (stopped()) return interruptedResult();
  Objective objective(context);
  const double meanSquare = objective.MeanSquare(x.data());
  result.points = m;
  result.rms = std::sqrt(meanSquare);
  const double pinchResidual = objective.pinchResidual();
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
  // The model's numerical error at the optimum (step_error.h): its finer run takes as long
  // as several of the program's, so with more than one job it runs on a thread of its own
  // beside the uncertainties and the profiles, which need nothing of it.
  const bool measureStepError = options.stepError && !options.shortCircuit;
  StepError stepError;
  std::jthread stepErrorThread;
  if (measureStepError && jobs > 1) {
    stepErrorThread = std::jthread([&stepError, &context, fitted = result.fitted, shiftSeconds] {
      stepError = MeasureStepError(fitted, context.times, shiftSeconds);
    });
  }
  if (!options.shortCircuit) {
    const ModelCurrent& model = objective.model();
    result.stopCode = model.stopCode();
    result.stopReason = model.stopReason();
    result.stopTime = (model.endTime() + shiftSeconds) * 1e6;
    result.modelPinchTime = objective.PinchUs(shiftSeconds);
  }
  result.times = context.times;
  result.measuredCurrents = context.currents;
  for (double& c : result.measuredCurrents) c = result.gain * c - result.offset;
  result.modelCurrents = objective.at();
  objective.Residuals(&result.residuals);
  double pointsSumOfSquares = 0;  // of the trace's points alone
  for (double r : result.residuals) pointsSumOfSquares += r * r;
  if (context.pinch) {
    result.rms = std::sqrt(pointsSumOfSquares / static_cast<double>(m));
    result.pinch.modelUs = result.modelPinchTime;
    result.pinch.residual = pinchResidual;
  }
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
  // With --pinch, one more row: the pinch's residual, which every run has. The model's
  // parameters' columns side by side, each column's two runs on its thread's objective.
  std::vector<double> jacobian(rows * n, 0.0);
  const std::vector<double>& atOptimum = objective.at();
  std::vector<size_t> modelColumns;
  for (size_t j = 0; j < n; ++j)
    if (!options.free[j].IsGain() && !options.free[j].IsOffset()) modelColumns.push_back(j);
  if (stopped()) return interruptedResult();
  std::vector<std::vector<double>> ups(static_cast<size_t>(jobs));
  RunSideBySide(jobs, modelColumns.size(), [&](int worker, size_t k) {
    const size_t j = modelColumns[k];
    const FreeParameter& f = options.free[j];
    Objective& o = *objectives[static_cast<size_t>(worker)];
    std::vector<double>& up = ups[static_cast<size_t>(worker)];
    std::vector<double> xs = x;
    const double h = 1e-3 * (f.upper - f.lower);
    const double hi = Clamp(x[j] + h, f.lower, f.upper);
    const double lo = Clamp(x[j] - h, f.lower, f.upper);
    xs[j] = hi;
    o.MeanSquare(xs.data());
    up = o.at();
    const double pinchUp = o.pinchResidual();
    xs[j] = lo;
    o.MeanSquare(xs.data());
    const std::vector<double>& down = o.at();
    const double pinchDown = o.pinchResidual();
    if (context.pinch && hi > lo) jacobian[m * n + j] = (pinchUp - pinchDown) / (hi - lo);
    for (size_t i = 0; i < m; ++i) {
      if (std::isnan(atOptimum[i])) continue;
      // The residual is measured minus model over the gain: its derivative is minus the
      // model's over the gain.
      jacobian[i * n + j] = -ModelSlope(atOptimum[i], up[i], down[i], x[j], lo, hi) / result.gain;
    }
  });
  if (stopped()) return interruptedResult();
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
    }
  }
  result.modelRuns += objective.runs() + 2 * modelColumns.size();

  // J^T J in coordinates scaled by the bounds' widths, so that the units do not decide
  // which parameter counts as undetermined: one whose column is (next to) zero has no
  // uncertainty, and the others' come from the rest of the matrix.
  std::vector<double> width(n), normal(n * n, 0.0);
  for (size_t j = 0; j < n; ++j) width[j] = options.free[j].upper - options.free[j].lower;
  std::vector<double> sums(n * n, 0.0);  // each over the points in their order
  for (size_t i = 0; i < rows; ++i) {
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
  // The variance of one point, times the residuals' autocorrelation time.
  result.residualTests = TestResiduals(result.residuals);
  if (m > n)
    result.errorBars = MakeErrorBars(result.residualTests, pointsSumOfSquares, m, n,
                                     options.pointNoise, options.pointNoiseSource);
  if (k > 0 && m > n && result.runnable && InvertMatrix(part, k, &inverse) &&
      options.derivativeNoise > 0) {
    // An integrated record of dI/dt: its noise is a random walk, not independent from point
    // to point, so the covariance is the sandwich (J^T J)^-1 J^T S J (J^T J)^-1 with S the
    // walk's: a step of variance (noise dt)^2 between points (and the walk from the record's
    // start to the window's first point), plus the ramp that the baseline mean's own
    // uncertainty integrates to.
    result.errorBars.integratedWalk = true;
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
    const double s2 = result.errorBars.chiSquareUnit;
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

  // Profile intervals where the linear uncertainty does not tell, each refit a
  // least-squares descent from the values of the refit before (the optimum's at first),
  // checked by the search where it says chi^2 rose by 1 or more (RefitHeld).
  result.profiles.assign(n, ProfileInterval{});
  result.linearChecks.assign(n, LinearCheck{});
  result.profileReasons.assign(n, ProfileReason::kNone);
  if (options.profiles && m > n && std::isfinite(result.errorBars.chiSquareUnit) &&
      result.errorBars.chiSquareUnit > 0) {
    std::vector<double> lower(n), upper(n);
    for (size_t j = 0; j < n; ++j)
      lower[j] = options.free[j].lower, upper[j] = options.free[j].upper;
    const double bestSumOfSquares = meanSquare * static_cast<double>(rows);
    const double chiSquareUnit = result.errorBars.chiSquareUnit;
    // The linearisation's check: the sum of squares one sigma to either side along each
    // parameter's direction of the covariance, which the quadratic puts one unit of chi^2
    // up; where that straight step puts points after the run's stop, the others refitted
    // with the parameter held there instead, as the profile's first step would, since the
    // refit may keep the stop after them. Not for an integrated dI/dt record, whose
    // covariance is the random walk's. The check's refits count with the profiles' runs.
    uint64_t checkRefitRuns = 0;
    // The others' regression on each parameter by the covariance (empty where it has
    // none): about where a refit's check searches.
    std::vector<std::vector<double>> slopes(n);
    std::vector<double> sigmas(n);
    for (size_t j = 0; j < n; ++j) {
      sigmas[j] = std::sqrt(result.covariance[j * n + j]);
      const std::vector<double> d = CovarianceDirection(result.covariance, n, j);
      if (d.empty()) continue;
      for (size_t k = 0; k < n; ++k) slopes[j].push_back(d[k] / d[j]);
    }
    // The check's refits, which are also the first steps of the profiles (the same
    // parameter held at the same value, refitted from the optimum): made once.
    struct CheckRefit {
      size_t held;
      double value, sumOfSquares;
      std::vector<double> x;
    };
    std::vector<CheckRefit> checkRefits;
    // The optimum's currents, before the check's runs change the objective's.
    const std::vector<double> optimumCurrents = objective.at();
    if (!result.errorBars.integratedWalk) {
      // Each parameter's check on a group of the objectives, side by side: its straight
      // steps on the group's first, its refits on the group.
      std::vector<std::vector<CheckRefit>> refitsOf(n);
      std::vector<uint64_t> straightRuns(n, 0), refitRuns(n, 0);
      const auto checkOne = [&](size_t j, Slots slots, const std::function<bool()>& stop) {
        const std::vector<double> d = CovarianceDirection(result.covariance, n, j);
        if (d.empty()) return;
        Objective& straight = *slots.front();
        LinearCheck& check = result.linearChecks[j];
        std::vector<double> at(n);
        for (const int side : {-1, 1}) {
          for (size_t k = 0; k < n; ++k) {
            at[k] = x[k] + side * d[k];
            if (at[k] < lower[k] || at[k] > upper[k]) check.outside = true;
          }
          if (check.outside) break;
          if (stop()) return;
          double rise = (straight.SumOfSquares(at.data()) - bestSumOfSquares) / chiSquareUnit;
          ++straightRuns[j];
          size_t after = 0;
          for (size_t i = 0; i < m; ++i)
            if (std::isnan(straight.at()[i]) && !std::isnan(optimumCurrents[i])) ++after;
          if (after > 0) {
            check.misses = true;
            std::vector<double> refitted = x;
            const double ssr =
                RefitHeld(slots, options, rows, bestSumOfSquares, chiSquareUnit, x, slopes[j],
                          sigmas, optimumCurrents, j, at[j], refitted, stop, &refitRuns[j]);
            rise = (ssr - bestSumOfSquares) / chiSquareUnit;
            if (stop()) return;
            refitsOf[j].push_back({j, at[j], ssr, refitted});
          }
          (side < 0 ? check.below : check.above) = rise;
        }
        if (check.outside) check.below = check.above = kNaN;
      };
      if (!RunInGroups(objectives, n, checkOne, stopped)) return interruptedResult();
      for (size_t j = 0; j < n; ++j) {
        result.modelRuns += straightRuns[j];
        checkRefitRuns += refitRuns[j];
        for (CheckRefit& c : refitsOf[j]) checkRefits.push_back(std::move(c));
      }
    }
    result.profileReasons =
        ProfileReasons(result.covariance, x, lower, upper, options.profileAll, result.linearChecks);
    std::vector<size_t> profiled;
    for (size_t j = 0; j < n; ++j)
      if (result.profileReasons[j] != ProfileReason::kNone) profiled.push_back(j);
    // Each profile's two sides apart: item k is profiled[k / 2]'s side below the optimum
    // for an even k, above for an odd one.
    const size_t items = 2 * profiled.size();
    std::vector<uint64_t> profileRuns(items, 0);
    std::vector<ProfileEnd> ends(items);
    // The k-th item, its refits on the objectives `slots` (as many threads).
    auto profile = [&](size_t k, Slots slots, const std::function<bool()>& stop) {
      const size_t j = profiled[k / 2];
      const HeldRefit refit = [&, slots, k](size_t held, double value, std::vector<double>& at) {
        bool fromOptimum = true;
        for (size_t i = 0; i < n; ++i) fromOptimum = fromOptimum && (i == held || at[i] == x[i]);
        if (fromOptimum)
          for (const CheckRefit& c : checkRefits)
            if (c.held == held && c.value == value) {
              at = c.x;
              return c.sumOfSquares;
            }
        return RefitHeld(slots, options, rows, bestSumOfSquares, chiSquareUnit, x, slopes[held],
                         sigmas, optimumCurrents, held, value, at, stop, &profileRuns[k]);
      };
      ProfileRequest request;
      request.held = j;
      request.best = x;
      request.bestSumOfSquares = bestSumOfSquares;
      request.chiSquareUnit = chiSquareUnit;
      // The check's step (its straight step's length in this parameter), so that the
      // first refits are the check's.
      const std::vector<double> d = CovarianceDirection(result.covariance, n, j);
      request.firstStep = d.empty() ? result.parameters[j].uncertainty : d[j];
      request.lower = lower[j];
      request.upper = upper[j];
      ends[k] = ProfileSide(refit, request, k % 2 == 0 ? -1 : 1, stop);
    };
    // The profiles' sides side by side.
    if (!RunInGroups(objectives, items, profile, stopped)) return interruptedResult();
    for (size_t k = 0; k < profiled.size(); ++k)
      result.profiles[profiled[k]] = JoinProfileEnds(ends[2 * k], ends[2 * k + 1]);
    result.profileRuns = checkRefitRuns;
    for (const uint64_t runs : profileRuns) result.profileRuns += runs;
  }

  if (measureStepError) {
    if (stopped()) return interruptedResult();
    if (stepErrorThread.joinable()) {
      stepErrorThread.join();
    } else {
      stepError = MeasureStepError(result.fitted, context.times, shiftSeconds);
    }
    result.stepError = stepError;
  }
  return result;
}

}  // namespace micropinch
