/*
 * Fits several measured current traces together, with some parameters common to all shots and the
 * rest free per shot. FitShotSet first fits each shot alone, which supplies start values, windows
 * and noise weights. One least-squares descent then runs over a joint vector, to which ShotWindow
 * maps each shot's parameters and rows. Last, each shot is evaluated at the optimum and its
 * Jacobian summed into one normal matrix, whose inverse gives the uncertainties. ShotRun holds one
 * thread's model and buffers, and ShotCache spares repeated model runs.
 */
#include "studies/shot_set.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "params/parameter_items.h"
#include "studies/least_squares_search.h"
#include "studies/model_current.h"
#include "studies/short_circuit.h"

namespace micropinch {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A shot's window and the rules of its residuals, those of the single fit
// (current_fit.cpp): the comparison gain x measured - offset less the model, over the
// gain; the whole comparison where the model has no current; kRefusedMiss times the
// largest measured current at every row of a setup the model cannot run; with --pinch one
// more row, the pinch's timing.
struct ShotWindow {
  // Points into the caller's options, which must outlive the window.
  const FitOptions* options = nullptr;
  std::vector<double> times, currents;  // s, A
  double refusedMiss = 0;               // A
  bool pinch = false;
  double pinchUs = 0, pinchScale = 0;
  size_t rows = 0;    // points, and the pinch's row
  // MakeWindow leaves offset, weight, index, lower and upper at their defaults; FitShotSet fills
  // them while it lays out the joint vector.
  size_t offset = 0;  // its first row in the joint vector
  double weight = 1;  // A
  // For each of its free parameters: the index in the joint vector and the joint bounds.
  std::vector<size_t> index;
  std::vector<double> lower, upper;
  bool shiftFree = false;
};

ShotWindow MakeWindow(const CurrentTrace& trace, const FitOptions& o, const FitResult& alone) {
  ShotWindow w;
  w.options = &o;
  // When the single fit used the pinch, the window ends where that fit reports it, not at the
  // option's value.
  const double windowTo = alone.pinch.used ? alone.pinch.windowToUs : o.windowTo;
  double largest = 0;
  for (size_t i = 0; i < trace.times.size(); ++i) {
    const double us = trace.times[i] * 1e6;
    if (us < o.windowFrom || us > windowTo) continue;
    w.times.push_back(trace.times[i]);
    w.currents.push_back(trace.currents[i]);
    largest = std::max(largest, std::abs(trace.currents[i]));
  }
  // With a window of zeros the miss would be 0 and a setup that cannot run would look like a
  // perfect fit, so 1 A stands in for the largest current.
  w.refusedMiss = kRefusedMiss * (largest > 0 ? largest : 1.0);
  w.pinch = alone.pinch.used;
  if (w.pinch) {
    w.pinchUs = alone.pinch.measuredUs;
    // Brings a time difference in us to the scale of the current residuals: a pinch that is off by
    // one sigmaUs weighs as much as a current that is off by pinch.noise. With a noise of 500 A
    // and a sigma of 0.1 us the scale is 5000, and 0.2 us off counts as 1000 A.
    w.pinchScale = alone.pinch.noise / alone.pinch.sigmaUs;
  }
  w.rows = w.times.size() + (w.pinch ? 1 : 0);
  for (const FreeParameter& f : o.free)
    if (f.IsShift()) w.shiftFree = true;
  return w;
}

// The shot's free parameters' values xs stored into the setup, the shift (s) and the
// comparison's gain and offset (A).
void Apply(const FitOptions& o, const double* xs, PinchParameters* setup, double* shiftSeconds,
           double* gain, double* offset) {
  *setup = o.setup;
  *shiftSeconds = o.shiftUs * 1e-6;
  *gain = o.gain;
  *offset = o.offset;
  for (size_t j = 0; j < o.free.size(); ++j) {
    const FreeParameter& f = o.free[j];
    // A free parameter is either an item of the setup or one of the comparison's own. What is
    // neither gain nor offset must be the shift, whose fitted value is in us and is turned into
    // seconds here.
    if (f.item) {
      std::string ignored;  // a real field holds every finite value
      StoreItem(*setup, *f.item, xs[j], &ignored);
    } else if (f.IsGain()) {
      *gain = xs[j];
    } else if (f.IsOffset()) {
      *offset = xs[j];
    } else {
      *shiftSeconds = xs[j] * 1e-6;
    }
  }
}

// A model run of a shot and its buffers: one per thread.
class ShotRun {
 public:
  // The shot's residuals at xs (its free parameters' values), unweighted, into r (rows)
  // and whether each is smooth in the parameters into smooth.
  void Evaluate(const ShotWindow& w, const double* xs, double* r, unsigned char* smooth) {
    Apply(*w.options, xs, &setup_, &shiftSeconds_, &gain_, &offset_);
    const size_t m = w.times.size();
    at_.resize(m);
    if (w.options->shortCircuit) {
      ran_ = shortCircuit_.Set(setup_);
      if (ran_) shortCircuit_.Sample(w.times, shiftSeconds_, at_);
    } else {
      ran_ = model_.Run(setup_);
      if (ran_) model_.Sample(w.times, shiftSeconds_, at_);
    }
    double sum = 0;
    if (ran_) {
      for (size_t i = 0; i < m; ++i) {
        const double compared = gain_ * w.currents[i] - offset_;
        // Dividing by the gain puts the residual on the scale of the raw measurement. With gain 2,
        // offset 10 A, 100 A measured and 180 A from the model, compared is 190 A and the residual
        // 5 A; without a model current it is 95 A and marked not smooth.
        r[i] = (std::isnan(at_[i]) ? compared : compared - at_[i]) / gain_;
        smooth[i] = std::isnan(at_[i]) ? 0 : 1;
        sum += r[i] * r[i];
      }
      if (w.pinch) {
        r[m] = (w.pinchUs - PinchUs()) * w.pinchScale;
        smooth[m] = 1;
        sum += r[m] * r[m];
      }
    }
    // One NaN or infinite residual makes the sum non-finite, so the sum doubles as a check of the
    // whole shot. In that case ran() stays true while refused() is true as well.
    refused_ = !ran_ || !std::isfinite(sum);
    if (refused_) {
      std::fill(r, r + w.rows, w.refusedMiss);
      std::fill(smooth, smooth + w.rows, static_cast<unsigned char>(0));
    }
  }

  // The pinch on the trace's clock, so the shift is added here, whereas Sample goes from trace
  // time to model time and subtracts it.
  double PinchUs() const { return (model_.pinchTime() + shiftSeconds_) * 1e6; }
  bool ran() const { return ran_; }
  bool refused() const { return refused_; }
  const ModelCurrent& model() const { return model_; }
  const std::vector<double>& at() const { return at_; }
  const PinchParameters& setup() const { return setup_; }
  double shiftSeconds() const { return shiftSeconds_; }
  double gain() const { return gain_; }
  double offset() const { return offset_; }

 private:
  ModelCurrent model_;
  ShortCircuitCurrent shortCircuit_;  // for a short-circuit shot
  PinchParameters setup_;
  double shiftSeconds_ = 0, gain_ = 1, offset_ = 0;
  bool ran_ = false, refused_ = true;
  // The model's current at each time of the window, NaN where it has none. The next Evaluate
  // overwrites it, so a caller that needs it longer must copy it.
  std::vector<double> at_;
};

// A shot's last weighted residuals at a few points of its parameters: a Jacobian's
// column of another shot's parameter, or of a shared one, finds the shot's residuals at
// the Jacobian's point here instead of running the model again. Every entry is what a
// run at its key gives, so a hit or a miss changes nothing but the count of runs.
class ShotCache {
 public:
  explicit ShotCache(size_t capacity) : capacity_(capacity) {}

  bool Find(const std::vector<double>& key, double* r, unsigned char* smooth) {
    std::lock_guard lock(mutex_);
    for (auto e = entries_.begin(); e != entries_.end(); ++e) {
      // The comparison is exact: parameters carried over unchanged match, and a change in the last
      // digit is a miss.
      if (e->key != key) continue;
      std::copy(e->r.begin(), e->r.end(), r);
      std::copy(e->smooth.begin(), e->smooth.end(), smooth);
      entries_.splice(entries_.begin(), entries_, e);  // the most recent first
      return true;
    }
    return false;
  }

  void Keep(std::vector<double> key, const double* r, const unsigned char* smooth, size_t rows) {
    std::lock_guard lock(mutex_);
    // Two workers can miss the same key and both run the model. The second to arrive finds the
    // entry and drops its own copy, so a duplicate cannot push a useful entry out.
    for (const Entry& e : entries_)
      if (e.key == key) return;
    entries_.push_front({std::move(key), std::vector<double>(r, r + rows),
                         std::vector<unsigned char>(smooth, smooth + rows)});
    // Find moves its hits to the front, so the back is the entry that has gone unused longest. One
    // push needs at most one pop.
    if (entries_.size() > capacity_) entries_.pop_back();
  }

 private:
  struct Entry {
    std::vector<double> key;
    std::vector<double> r;
    std::vector<unsigned char> smooth;
  };
  std::mutex mutex_;
  std::list<Entry> entries_;
  size_t capacity_;
};

// Runs task(i, worker) for i in [0, count) on `threads` threads (worker 0 .. threads - 1),
// the calling thread calling poll about every 50 ms meanwhile.
void ShotsSideBySide(size_t count, int threads, const std::function<void(size_t, int)>& task,
                     const std::function<void()>& poll) {
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  int running = threads;
  std::vector<std::thread> pool;
  for (int w = 0; w < threads; ++w) {
    pool.emplace_back([&, w] {
      // The atomic counter hands each index to exactly one worker, and a worker ends when it draws
      // one at or past count. An exception that left a task would terminate the program, so tasks
      // must report failure through what they store.
      for (size_t i = next++; i < count; i = next++) task(i, w);
      // The count falls under the mutex, so the calling thread cannot miss the notification
      // between its test of running and its wait.
      std::lock_guard lock(mutex);
      --running;
      finished.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      if (finished.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout) {
        // The caller's callbacks run without the mutex, so a slow one does not hold up workers
        // that are finishing.
        lock.unlock();
        if (poll) poll();
        lock.lock();
      }
    }
  }
  for (std::thread& t : pool) t.join();
}

double Clamp(double v, double lo, double hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

// Sorts its own copy: {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5 and an empty list NaN. The values
// must hold no NaN, which would break the order that the sort relies on.
double Median(std::vector<double> values) {
  if (values.empty()) return kNaN;
  std::sort(values.begin(), values.end());
  const size_t k = values.size() / 2;
  return values.size() % 2 ? values[k] : (values[k - 1] + values[k]) / 2;
}

ShotSetResult FitShotSet(const ShotSetOptions& options) {
  ShotSetResult result;
  const size_t shots = options.shots.size();
  auto stopped = [&options] { return options.interrupted && options.interrupted(); };
  auto interruptedResult = [] {
    ShotSetResult r;
    r.interrupted = true;
    return r;
  };
  auto fail = [](std::string why) {
    ShotSetResult r;
    r.error = std::move(why);
    return r;
  };
  auto shotName = [&options](size_t s) {
    const std::string& name = options.shots[s].name;
    return name.empty() ? "shot " + std::to_string(s + 1) : name;
  };
  if (shots == 0) {
    result.error = "a fit of shots needs at least one shot";
    return result;
  }
  const size_t q = options.shared.size();
  for (size_t k = 0; k < q; ++k) {
    for (size_t i = 0; i < k; ++i)
      if (options.shared[i] == options.shared[k])
        return fail("--shared " + options.shared[k] + " is given twice");
    // Ensures that each shot has all q shared names among its free parameters; the later count of
    // a shot's own parameters, ns - q, depends on it and would wrap around otherwise.
    for (size_t s = 0; s < shots; ++s) {
      const std::vector<FreeParameter>& free = options.shots[s].options.free;
      if (std::none_of(free.begin(), free.end(),
                       [&](const FreeParameter& f) { return f.name == options.shared[k]; }))
        return fail("--shared " + options.shared[k] + " is not free in " + shotName(s));
    }
  }
  for (size_t s = 0; s < shots; ++s) {
    const FitOptions& o = options.shots[s].options;
    if (!options.shots[s].trace) return fail(shotName(s) + " has no trace");
    if (o.shortCircuit != options.shots.front().options.shortCircuit)
      return fail("short-circuit shots are fitted together with short-circuit shots only");
    if (o.derivativeNoise > 0)
      return fail(
          "a record of dI/dt keeps its integrated noise's covariance only "
          "when fitted alone (--each)");
  }
  const int jobs = std::max(options.jobs, 1);
  // Atomic because the workers add to the counts while report reads them.
  std::atomic<uint64_t> runs{0};
  std::atomic<int> shotsDone{0};
  std::atomic<bool> joint{false};
  auto report = [&] {
    if (!options.progress) return;
    ShotSetProgress p;
    p.modelRuns = runs.load();
    p.shotsDone = shotsDone.load();
    p.shots = static_cast<int>(shots);
    p.joint = joint.load();
    options.progress(p);
  };

  // Polled from the calling thread only (a caller's interruption may be one thread's to
  // see, as Python's signals are the main thread's): the workers see the flag.
  std::atomic<bool> cancel{false};
  auto watch = [&] {
    if (stopped()) cancel = true;
    report();
  };

  // 1. Each shot alone, side by side.
  result.shots.resize(shots);
  {
    // Splits the jobs over the shots. 8 jobs and 3 shots give 3 threads whose fits use 2 jobs
    // each; 2 jobs and 3 shots give 2 threads with 1 job each, and the third shot waits for a free
    // thread.
    const int threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), shots));
    const int each = std::max(1, jobs / threads);
    ShotsSideBySide(
        shots, threads,
        [&](size_t s, int) {
          FitOptions o = options.shots[s].options;
          o.jobs = each;
          // The calling thread polls the caller's interruption; the fits see its flag.
          o.interrupted = [&cancel] { return cancel.load(); };
          o.progress = nullptr;
          // Nothing below reads the profiles or the step error of the single fits, so their model
          // runs are spared.
          o.profiles = false;
          o.stepError = false;
          // result.shots was sized beforehand and each task writes to its own element, so this
          // needs no lock.
          result.shots[s].alone = FitCurrentTrace(*options.shots[s].trace, o);
          runs += result.shots[s].alone.modelRuns;
          ++shotsDone;
        },
        watch);
  }
  if (cancel) return interruptedResult();
  for (size_t s = 0; s < shots; ++s) {
    const FitResult& alone = result.shots[s].alone;
    if (alone.interrupted) return interruptedResult();
    if (!alone.error.empty()) return fail(shotName(s) + ": " + alone.error);
    result.aloneRuns += alone.modelRuns;
  }

  // The joint parameters: the shared ones first, then each shot's own.
  std::vector<ShotWindow> windows(shots);
  for (size_t s = 0; s < shots; ++s)
    windows[s] =
        MakeWindow(*options.shots[s].trace, options.shots[s].options, result.shots[s].alone);
  // These three and result.parameters grow in step, so one joint index is valid in all of them.
  std::vector<double> lower, upper, start;
  for (size_t k = 0; k < q; ++k) {
    FittedParameter shared;
    std::vector<double> values;
    for (size_t s = 0; s < shots; ++s) {
      const FitResult& alone = result.shots[s].alone;
      for (const FittedParameter& p : alone.parameters) {
        if (p.free.name != options.shared[k]) continue;
        if (s == 0) {
          shared.free = p.free;
        } else {
          // The shared bounds span those of all shots: 80 to 150 and 100 to 200 give 80 to 200. A
          // shot can thus be run outside its own bounds, which is why ShotWindow carries the joint
          // ones.
          shared.free.lower = std::min(shared.free.lower, p.free.lower);
          shared.free.upper = std::max(shared.free.upper, p.free.upper);
        }
        values.push_back(p.value);
      }
    }
    // The median keeps one shot whose single fit went astray from pulling the start away: 100, 102
    // and 180 give 102, where the mean would be 127.
    shared.free.start = Clamp(Median(values), shared.free.lower, shared.free.upper);
    lower.push_back(shared.free.lower);
    upper.push_back(shared.free.upper);
    start.push_back(shared.free.start);
    result.shared.push_back(shared);
    // The -1 stands where a shot's own parameter has its shot index and marks the parameter as
    // shared.
    result.parameters.push_back({shared.free.name, -1, 0, kNaN});
  }
  size_t rows = 0;
  for (size_t s = 0; s < shots; ++s) {
    ShotWindow& w = windows[s];
    const FitResult& alone = result.shots[s].alone;
    // The shots' rows are stacked: 100 and 81 rows give the offsets 0 and 100 and a joint vector
    // of 181.
    w.offset = rows;
    rows += w.rows;
    const std::vector<FreeParameter>& free = options.shots[s].options.free;
    for (size_t j = 0; j < free.size(); ++j) {
      const auto shared = std::find(options.shared.begin(), options.shared.end(), free[j].name);
      if (shared != options.shared.end()) {
        const size_t k = static_cast<size_t>(shared - options.shared.begin());
        w.index.push_back(k);
      } else {
        // The size before the push is the new parameter's joint index. With L shared and R0 free
        // in each of two shots, listed in that order, the shots' index vectors become {0, 1} and
        // {0, 2}.
        w.index.push_back(lower.size());
        lower.push_back(free[j].lower);
        upper.push_back(free[j].upper);
        // Relies on the single fit listing its parameters in the order of the shot's free ones.
        start.push_back(alone.parameters[j].value);
        result.parameters.push_back({free[j].name, static_cast<int>(s), 0, kNaN});
      }
      w.lower.push_back(lower[w.index.back()]);
      w.upper.push_back(upper[w.index.back()]);
    }
    // Dividing by its own noise makes shots of different size and quality comparable: a point that
    // is 2 kA off in a shot with a weight of 1 kA adds 4 to chi-square.
    result.shots[s].weight = alone.errorBars.noise;
    result.shots[s].weightSource = alone.errorBars.noiseSource;
    if (!(result.shots[s].weight > 0) || !std::isfinite(result.shots[s].weight)) {
      // No noise from the residuals (an exact trace): a thousandth of the peak.
      result.shots[s].weight = kPinchNoiseFloor * alone.measured.peakCurrent;
      result.shots[s].weightSource = "peak";
    }
    w.weight = result.shots[s].weight;
  }
  const size_t n = lower.size();
  result.points = rows;

  // 2. The joint descent.
  std::vector<std::unique_ptr<ShotRun>> workers;
  for (int w = 0; w < jobs; ++w) workers.push_back(std::make_unique<ShotRun>());
  std::vector<std::unique_ptr<ShotCache>> caches;
  for (size_t s = 0; s < shots; ++s) caches.push_back(std::make_unique<ShotCache>(q + 3));
  std::atomic<uint64_t> jointRuns{0}, evaluations{0};
  // The worker number selects the ShotRun, whose buffers have no lock, so it must lie in [0, jobs)
  // and no two calls running at once may use the same one.
  auto evaluate = [&](int worker, const double* x, double* r, unsigned char* smooth) {
    ShotRun& run = *workers[static_cast<size_t>(worker)];
    ++evaluations;
    std::vector<size_t> missed;
    std::vector<std::vector<double>> keys(shots);
    for (size_t s = 0; s < shots; ++s) {
      const ShotWindow& w = windows[s];
      std::vector<double>& key = keys[s];
      // The key holds just the joint values this shot depends on, in its own parameter order, so
      // it also serves as the input of Evaluate. A step in the R0 of shot 2 alone leaves the key
      // of shot 1 unchanged, and only shot 2 runs again.
      for (size_t j : w.index) key.push_back(x[j]);
      double* rs = r + w.offset;
      unsigned char* ss = smooth + w.offset;
      if (caches[s]->Find(key, rs, ss)) continue;
      run.Evaluate(w, key.data(), rs, ss);
      ++jointRuns;
      // Weighted before they are cached, so that a hit can be copied straight into the joint
      // vector.
      for (size_t i = 0; i < w.rows; ++i) rs[i] /= w.weight;
      missed.push_back(s);
    }
    // Only the residuals at a point where more than one shot ran (the descent's own
    // points, a shared parameter's columns) are kept: a column of a shot's own parameter
    // is not asked for again.
    if (missed.size() > 1 || shots == 1)
      for (size_t s : missed)
        caches[s]->Keep(std::move(keys[s]), r + windows[s].offset, smooth + windows[s].offset,
                        windows[s].rows);
  };
  {
    std::vector<double> r(rows);
    std::vector<unsigned char> smooth(rows);
    // Also leaves each shot's residuals at the start in its cache. The call counts among the
    // evaluations and joint runs reported.
    evaluate(0, start.data(), r.data(), smooth.data());
    for (double v : r) result.startChiSquare += v * v;
  }
  LeastSquaresProblem problem;
  problem.residuals = rows;
  problem.lower = lower;
  problem.upper = upper;
  problem.start = start;
  problem.evaluate = evaluate;
  // The shots' caches keep the residuals of the descent's own points; columns of steps
  // then rejected would change what they hold, and with it the runs counted.
  problem.evaluateAhead = false;
  LeastSquaresOptions search;
  search.jobs = jobs;
  search.runsPerDescent = options.runsPerDescent;
  joint = true;
  search.watch = [&](const SearchProgress&) {
    if (stopped()) return true;
    // Set and not added to, because jointRuns is itself a running total.
    runs = result.aloneRuns + jointRuns.load();
    report();
    return false;
  };
  const LeastSquaresResult found = LeastSquaresDescent(problem, search);
  // Asked once more, since an interruption after the search's last watch would otherwise pass for
  // a finished fit.
  if (found.cancelled || stopped()) return interruptedResult();
  if (!found.error.empty()) return fail(found.error);
  std::vector<double> x = found.best.size() == n ? found.best : start;
  result.descentEvaluations = evaluations.load();
  result.jointRuns = jointRuns.load();

  // 3. Each shot at the optimum, its Jacobian and its share of the normal matrix.
  std::vector<double> width(n);
  for (size_t j = 0; j < n; ++j) width[j] = upper[j] - lower[j];
  std::vector<std::vector<double>> jacobians(shots);
  std::vector<double> units(shots, kNaN);
  std::vector<uint64_t> shotRuns(shots, 0);
  std::vector<std::string> failures(shots);
  std::vector<double> weightedSums(shots, 0.0);
  ShotsSideBySide(
      shots, static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), shots)),
      [&](size_t s, int worker) {
        if (cancel) return;
        const ShotWindow& w = windows[s];
        const FitOptions& o = *w.options;
        const FitResult& alone = result.shots[s].alone;
        ShotRun& run = *workers[static_cast<size_t>(worker)];
        const size_t m = w.times.size(), ns = o.free.size();
        std::vector<double> xs(ns), r(w.rows);
        std::vector<unsigned char> smooth(w.rows);
        for (size_t j = 0; j < ns; ++j) xs[j] = x[w.index[j]];
        // These residuals are unweighted. The rms, the noise and the Jacobian below are worked out
        // on the measured scale; the weight enters through weightedSums alone.
        run.Evaluate(w, xs.data(), r.data(), smooth.data());
        ++shotRuns[s];
        FitResult& f = result.shots[s].joint;
        if (!run.ran()) {
          std::string refusal;
          // Evaluate does not keep the reason for a refusal, so the setup is tried again on a
          // temporary object to get its text.
          if (o.shortCircuit) {
            ShortCircuitCurrent().Set(run.setup(), &refusal);
          } else {
            ModelCurrent().Run(run.setup(), &refusal);
          }
          failures[s] =
              shotName(s) + ": the model cannot run the best setup that the fit found: " + refusal;
          return;
        }
        f.runnable = true;
        f.fitted = run.setup();
        // A fixed shift is taken from the options, as the way through seconds and back could
        // change its last digits.
        f.shift = w.shiftFree ? run.shiftSeconds() * 1e6 : o.shiftUs;
        f.gain = run.gain();
        f.offset = run.offset();
        f.shortCircuit = o.shortCircuit;
        if (!o.shortCircuit) {  // no run, so no stop (code 0), as the single fit
          f.stopCode = run.model().stopCode();
          f.stopReason = run.model().stopReason();
          f.stopTime = (run.model().endTime() + run.shiftSeconds()) * 1e6;
          f.modelPinchTime = run.PinchUs();
        }
        f.points = m;
        f.times = w.times;
        f.measuredCurrents = w.currents;
        for (double& c : f.measuredCurrents) c = f.gain * c - f.offset;
        f.modelCurrents = run.at();
        f.residuals.assign(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(m));
        double pointsSum = 0;
        for (double v : f.residuals) pointsSum += v * v;
        double rowsSum = 0;
        for (double v : r) rowsSum += (v / w.weight) * (v / w.weight);
        weightedSums[s] = rowsSum;
        // Covers the current points alone, while the weighted sum above includes the pinch's row.
        f.rms = std::sqrt(pointsSum / static_cast<double>(m));
        f.measured = alone.measured;
        f.measuredDip = alone.measuredDip;
        f.pinch = alone.pinch;
        if (w.pinch) {
          f.pinch.modelUs = f.modelPinchTime;
          f.pinch.residual = r[m];
        }
        // Scaled after the sums are taken, to match the stored currents, which are gain x measured
        // - offset: a residual of 5 A at gain 2 is stored as 10 A. The tests and error bars below
        // then work on the scaled values, but pointsSum stays on the measured scale.
        for (double& v : f.residuals) v *= f.gain;
        for (size_t i = 0; i < m; ++i)
          if (std::isnan(f.modelCurrents[i])) ++f.pointsAfterEnd;
        std::vector<double> timesUs(m);
        for (size_t i = 0; i < m; ++i) timesUs[i] = w.times[i] * 1e6;
        f.model = FindCurrentFeatures(timesUs, f.modelCurrents);
        f.rmsShare = f.measured.peakCurrent > 0 ? f.rms / f.measured.peakCurrent : kNaN;
        // A NaN share compares false, so a trace without a peak current does not count as reached.
        f.reached = f.pointsAfterEnd == 0 && f.rmsShare <= kReachedRmsShare;
        f.residualTests = TestResiduals(f.residuals);
        const size_t own = ns - q;
        if (m > own) {
          f.errorBars =
              MakeErrorBars(f.residualTests, pointsSum, m, own, o.pointNoise, o.pointNoiseSource);
          // The shared parameters' degrees of freedom are every shot's: each takes its share.
          const double dof = static_cast<double>(m) - static_cast<double>(own) -
                             static_cast<double>(q) / static_cast<double>(shots);
          // Replaces the noise only when the options give none. With 100 points, 2 own parameters
          // and 1 shared by 4 shots, dof is 100 - 2 - 0.25 = 97.75. The autocorrelation time
          // enlarges the unit, and with it the uncertainties, because neighbouring residuals that
          // move together carry less information.
          if (!(o.pointNoise > 0) && dof > 0) {
            f.errorBars.noise = std::sqrt(pointsSum / dof);
            f.errorBars.chiSquareUnit =
                f.errorBars.noise * f.errorBars.noise * f.errorBars.autocorrelationTime;
          }
        }
        units[s] = f.errorBars.chiSquareUnit;

        // The Jacobian by central differences (one-sided at a bound), as the single fit.
        std::vector<double>& jac = jacobians[s];
        // Row-major, one row per residual and one column per free parameter of the shot, with the
        // pinch's row last. Entries not set below stay 0 and add nothing to the normal matrix.
        jac.assign(w.rows * ns, 0.0);
        const std::vector<double> atOptimum = run.at();
        std::vector<double> up, down, ru(w.rows), rd(w.rows);
        for (size_t j = 0; j < ns; ++j) {
          const FreeParameter& p = o.free[j];
          // The residual is measured - (offset + model) / gain, so these two slopes are exact and
          // need no model run. With a model current of 180 A, offset 10 A and gain 2 they are 190
          // / 4 = 47.5 and -0.5. The pinch's timing depends on neither.
          if (p.IsGain() || p.IsOffset()) {
            const double g = f.gain;
            for (size_t i = 0; i < m; ++i)
              if (!std::isnan(atOptimum[i]))
                jac[i * ns + j] = p.IsGain() ? (atOptimum[i] + f.offset) / (g * g) : -1 / g;
            continue;
          }
          if (cancel) return;
          const double h = 1e-3 * (w.upper[j] - w.lower[j]);
          // The clamped ends are kept because the slope divides by the distance really covered:
          // with bounds 50 to 150 the step is 0.1, and at the optimum 150 the ends are 150 and
          // 149.9.
          const double hi = Clamp(xs[j] + h, w.lower[j], w.upper[j]);
          const double lo = Clamp(xs[j] - h, w.lower[j], w.upper[j]);
          std::vector<double> at = xs;
          at[j] = hi;
          run.Evaluate(w, at.data(), ru.data(), smooth.data());
          up = run.at();
          at[j] = lo;
          run.Evaluate(w, at.data(), rd.data(), smooth.data());
          down = run.at();
          shotRuns[s] += 2;
          // Equal bounds leave hi equal to lo; the guard then keeps the slope at 0 instead of
          // dividing by zero.
          if (w.pinch && hi > lo) jac[m * ns + j] = (ru[m] - rd[m]) / (hi - lo);
          for (size_t i = 0; i < m; ++i) {
            if (std::isnan(atOptimum[i])) continue;
            // The minus sign and the gain follow from the residual, (compared - model) / gain.
            jac[i * ns + j] = -ModelSlope(atOptimum[i], up[i], down[i], xs[j], lo, hi) / f.gain;
          }
        }
      },
      watch);
  if (cancel || stopped()) return interruptedResult();
  // Read in shot order after all threads have ended, so the message does not depend on which shot
  // failed first.
  for (size_t s = 0; s < shots; ++s)
    if (!failures[s].empty()) return fail(failures[s]);
  for (uint64_t r : shotRuns) result.uncertaintyRuns += r;

  // The normal matrix of all parameters, in coordinates scaled by the bounds' widths, each
  // shot's rows in its own units of chi-square.
  std::vector<double> normal(n * n, 0.0);
  double pointsSum = 0;
  size_t pointsCount = 0;
  for (size_t s = 0; s < shots; ++s) {
    const ShotWindow& w = windows[s];
    const FitResult& f = result.shots[s].joint;
    const size_t ns = w.index.size();
    // Gives back the shot's sum of squares, so the joint rms counts each point equally and not
    // each shot.
    pointsSum += f.rms * f.rms * static_cast<double>(f.points);
    pointsCount += f.points;
    const double unit = units[s];
    // A shot without a usable unit adds nothing. Its own parameters then have a zero diagonal and
    // end with NaN as their uncertainty.
    if (!(unit > 0) || !std::isfinite(unit)) continue;
    std::vector<double> sums(ns * ns, 0.0);
    for (size_t i = 0; i < w.rows; ++i) {
      const double* row = &jacobians[s][i * ns];
      for (size_t a = 0; a < ns; ++a)
        for (size_t b = 0; b < ns; ++b) sums[a * ns + b] += row[a] * row[b];
    }
    for (size_t a = 0; a < ns; ++a)
      for (size_t b = 0; b < ns; ++b) {
        const size_t ga = w.index[a], gb = w.index[b];
        // A shared parameter's entries gather the sums of several shots, which is how the shots
        // constrain it together; entries between own parameters of different shots stay 0. The
        // widths take the units out, so that the diagonal entries can be compared with each other
        // below.
        normal[ga * n + gb] += sums[a * ns + b] / unit * width[ga] * width[gb];
      }
  }
  result.rms = pointsCount > 0 ? std::sqrt(pointsSum / static_cast<double>(pointsCount)) : 0;
  double largestDiagonal = 0;
  for (size_t a = 0; a < n; ++a) largestDiagonal = std::max(largestDiagonal, normal[a * n + a]);
  // A parameter that the residuals hardly respond to would make the matrix singular and cost all
  // the others their uncertainties. It is left out and its covariance stays NaN. The strict
  // comparison drops a zero diagonal even when the largest is 0.
  std::vector<size_t> kept;
  for (size_t j = 0; j < n; ++j)
    if (normal[j * n + j] > 1e-12 * largestDiagonal) kept.push_back(j);
  const size_t k = kept.size();
  result.covariance.assign(n * n, kNaN);
  std::vector<double> part(k * k), inverse;
  for (size_t a = 0; a < k; ++a)
    for (size_t b = 0; b < k; ++b) part[a * k + b] = normal[kept[a] * n + kept[b]];
  if (k > 0 && InvertMatrix(part, k, &inverse)) {
    for (size_t a = 0; a < k; ++a)
      for (size_t b = 0; b < k; ++b) {
        const size_t ja = kept[a], jb = kept[b];
        // Undoes the scaling by the widths: a scaled variance of 0.0001 with a width of 100
        // becomes 1, hence an uncertainty of 1 in the parameter's unit.
        const double c = inverse[a * k + b] * width[ja] * width[jb];
        result.covariance[ja * n + jb] = std::isfinite(c) ? c : kNaN;
      }
  }
  // A negative variance, which rounding can produce, and a NaN one both give NaN.
  auto sigma = [&](size_t j) {
    const double v = result.covariance[j * n + j];
    return v >= 0 && std::isfinite(v) ? std::sqrt(v) : kNaN;
  };
  for (size_t j = 0; j < n; ++j) {
    result.parameters[j].value = x[j];
    result.parameters[j].uncertainty = sigma(j);
  }
  for (size_t j = 0; j < q; ++j) {
    FittedParameter& p = result.shared[j];
    p.value = x[j];
    p.uncertainty = sigma(j);
    p.atBound = x[j] <= p.free.lower || x[j] >= p.free.upper;
  }
  result.chiSquare = 0;
  for (size_t s = 0; s < shots; ++s) {
    const ShotWindow& w = windows[s];
    FitResult& f = result.shots[s].joint;
    const std::vector<FreeParameter>& free = w.options->free;
    const size_t ns = free.size();
    for (size_t j = 0; j < ns; ++j) {
      FittedParameter p;
      p.free = free[j];
      // The joint bounds replace the shot's own, since the descent was held to these and atBound
      // must be judged by them.
      p.free.lower = w.lower[j];
      p.free.upper = w.upper[j];
      p.value = x[w.index[j]];
      p.uncertainty = sigma(w.index[j]);
      p.atBound = p.value <= p.free.lower || p.value >= p.free.upper;
      f.parameters.push_back(std::move(p));
    }
    // Cut out of the inverted joint matrix, so a shot's uncertainties include what the other shots
    // say about the shared parameters.
    f.covariance.assign(ns * ns, kNaN);
    for (size_t a = 0; a < ns; ++a)
      for (size_t b = 0; b < ns; ++b)
        f.covariance[a * ns + b] = result.covariance[w.index[a] * n + w.index[b]];
    f.profiles.assign(ns, ProfileInterval{});
    // Uses the same weights and rows as startChiSquare, so the two can be compared.
    result.chiSquare += weightedSums[s];
  }
  return result;
}

}  // namespace micropinch
