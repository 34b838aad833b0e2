#include "studies/least_squares_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "host/gsl_library.h"

namespace micropinch {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A start on a bound is moved this share of the width inside: on the bound itself the
// map's slope is 0 and a descent could not leave it.
constexpr double kStartInside = 1e-3;
// The descent has converged when the sum of squares can fall by less than this share of
// s^2 more (the change of chi^2 of a step of a hundredth of a standard deviation): by the
// Gauss-Newton decrement where J^T J can be solved, else by the last step's drop.
constexpr double kConvergedChiSquare = 1e-4;
// A descent whose steps lower the sum of squares by less than that this many times in a
// row has stalled (the residuals' own roughness, a run's steps that move with the
// parameters, stands in the way of the last digits) and ends.
constexpr int kStalledSteps = 4;
// A step counts only where it lowers the sum by more than this share of what the
// Gauss-Newton decrement at its start promised as well: a trust region that a wall of
// misses turns back shrinks until its steps gain a millionth of the promise, and such
// steps would go on for a hundred runs.
constexpr double kStallShare = 1e-2;
// A walk along the wall ends (at the wall) at a step that gains less than this share of
// s^2: a thousandth of a unit of chi^2.
constexpr double kWalkGain = 1e-3;
// A descent that ends short of convergence after at least this many of its trials, since
// its last step that counted, fitted worse with fewer smooth residuals (one for each step
// of a stall) stands at a wall of misses; a descent that stalls away from the wall has
// had at most a stray one or two.
constexpr int kWallHits = kStalledSteps;
// The most halvings of a Gauss-Newton step along a wall of misses.
constexpr int kWallHalvings = 12;
// A step along the wall that its curvature carried across after all is raised by this
// many times the edge's shortfall, once.
constexpr double kWallCorrection = 2;
// Sample points that start descents lie at least this far apart (the largest of their
// coordinates' differences, in shares of the widths).
constexpr double kDistinctStarts = 0.1;
// Two ends this many standard deviations apart, or less, are one minimum.
constexpr double kSameMinimum = 0.1;
// A descent's end this close to a bound (a share of the width) is tried on the bound.
constexpr double kNearBound = 0.01;
// An end point this close to a bound (a share of the width) is on it.
constexpr double kOnBound = 1e-9;
// A Jacobian's pass over a problem of twice as many residuals or more runs in parts of
// at least this many, side by side.
constexpr size_t kDescentPartRows = 8192;

// Solves the k x k system a x = b by Gaussian elimination with partial pivoting; false
// when a pivot is 0 or the answer not finite.
bool SolveLinear(std::vector<double> a, std::vector<double> b, size_t k, std::vector<double>* x) {
  for (size_t c = 0; c < k; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < k; ++r)
      if (std::abs(a[r * k + c]) > std::abs(a[pivot * k + c])) pivot = r;
    if (!(std::abs(a[pivot * k + c]) > 0)) return false;
    for (size_t q = 0; q < k; ++q) std::swap(a[c * k + q], a[pivot * k + q]);
    std::swap(b[c], b[pivot]);
    for (size_t r = c + 1; r < k; ++r) {
      const double f = a[r * k + c] / a[c * k + c];
      for (size_t q = c; q < k; ++q) a[r * k + q] -= f * a[c * k + q];
      b[r] -= f * b[c];
    }
  }
  x->assign(k, 0.0);
  for (size_t c = k; c-- > 0;) {
    double v = b[c];
    for (size_t q = c + 1; q < k; ++q) v -= a[c * k + q] * (*x)[q];
    (*x)[c] = v / a[c * k + c];
    if (!std::isfinite((*x)[c])) return false;
  }
  return true;
}

// Jobs for a fixed set of threads: parts of evaluations (run first), evaluations and
// whole descents. A thread that waits for its own evaluations runs queued parts and
// evaluations meanwhile, so that no thread idles while there are any; one that waits for
// the parts of its own evaluation runs queued parts only, which are short, so that its
// evaluation is not held up by a whole one.
class Pool {
 public:
  using Task = std::function<void(int worker)>;
  struct Group {
    int pending = 0;  // guarded by the pool's mutex
  };

  explicit Pool(int jobs) {
    for (int w = 0; w < jobs; ++w) threads_.emplace_back([this, w] { Work(w); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  int size() const { return static_cast<int>(threads_.size()); }

  void Evaluation(Group& group, Task task) { Push(group, std::move(task), evaluations_); }
  void Part(Group& group, Task task) { Push(group, std::move(task), parts_); }
  void Descent(Group& group, Task task) { Push(group, std::move(task), descents_); }

  // From a worker: runs queued parts and evaluations (only parts when partsOnly) until
  // the group is done.
  void Help(Group& group, int worker, bool partsOnly = false) {
    std::unique_lock lock(mutex_);
    while (group.pending > 0) {
      std::deque<Item>* queue = !parts_.empty()                       ? &parts_
                                : !partsOnly && !evaluations_.empty() ? &evaluations_
                                                                      : nullptr;
      if (queue) {
        Item item = std::move(queue->front());
        queue->pop_front();
        Run(lock, item, worker);
      } else {
        done_.wait(lock);
      }
    }
  }

  // From a worker: part(k) for k of 0 .. parts - 1, side by side (SideBySide).
  void Parts(size_t parts, const std::function<void(size_t)>& part, int worker) {
    if (parts == 0) return;
    if (threads_.size() == 1) {
      for (size_t k = 0; k < parts; ++k) part(k);
      return;
    }
    Group group;
    for (size_t k = 1; k < parts; ++k) Part(group, [&part, k](int) { part(k); });
    part(0);
    Help(group, worker, true);
  }

  // From the calling thread: waits for the group, calling watch about every 50 ms.
  void Wait(Group& group, const std::function<void()>& watch) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kEvery = std::chrono::milliseconds(50);
    std::unique_lock lock(mutex_);
    Clock::time_point next = Clock::now() + kEvery;
    while (group.pending > 0) {
      done_.wait_until(lock, next);
      if (group.pending == 0) break;
      if (Clock::now() < next) continue;  // woken by a finished job
      lock.unlock();
      watch();
      lock.lock();
      next = Clock::now() + kEvery;
    }
  }

 private:
  struct Item {
    Group* group;
    Task task;
  };

  void Push(Group& group, Task task, std::deque<Item>& queue) {
    {
      std::lock_guard lock(mutex_);
      ++group.pending;
      queue.push_back({&group, std::move(task)});
    }
    wake_.notify_one();
  }

  void Run(std::unique_lock<std::mutex>& lock, Item& item, int worker) {
    lock.unlock();
    item.task(worker);
    lock.lock();
    --item.group->pending;
    done_.notify_all();
  }

  void Work(int worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] {
        return stop_ || !parts_.empty() || !evaluations_.empty() || !descents_.empty();
      });
      if (stop_) return;
      std::deque<Item>& queue = !parts_.empty()         ? parts_
                                : !evaluations_.empty() ? evaluations_
                                                        : descents_;
      Item item = std::move(queue.front());
      queue.pop_front();
      Run(lock, item, worker);
      // A finished evaluation may leave a waiting descent's queue to others.
      wake_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Item> parts_, evaluations_, descents_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

double SumOfSquares(const std::vector<double>& r) {
  double sum = 0;
  for (double v : r) sum += v * v;
  return sum;
}

// The buffers of a descent's residuals and Jacobian columns, m values each.
struct DescentBuffers {
  std::vector<double> last;
  std::vector<unsigned char> lastSmooth;
  // The Jacobian's and the two sets evaluated ahead (DescentRun).
  std::vector<std::vector<double>> columns[3];
  std::vector<std::vector<unsigned char>> smooth[3];
};

// What the search's threads share.
struct Shared {
  const GslLibrary& gsl;
  const LeastSquaresProblem& problem;
  size_t n = 0, m = 0;
  Pool& pool;
  std::atomic<bool> cancel{false};
  uint64_t runsPerDescent = 0;
  // The buffers of finished descents, for the next ones: a long trace's are dearer to
  // make (the first touch of every page) than to fill.
  std::mutex buffersMutex{};
  std::vector<DescentBuffers> spareBuffers{};

  DescentBuffers TakeBuffers() {
    std::lock_guard lock(buffersMutex);
    if (spareBuffers.empty()) return {};
    DescentBuffers b = std::move(spareBuffers.back());
    spareBuffers.pop_back();
    return b;
  }
  void GiveBack(DescentBuffers b) {
    std::lock_guard lock(buffersMutex);
    spareBuffers.push_back(std::move(b));
  }

  // The problem's residuals at the parameters x, by the thread of `worker`; their sum
  // of squares when the evaluation made it (evaluateInParts), else NaN.
  double Evaluate(int worker, const double* x, double* r, unsigned char* smooth) const {
    if (!problem.evaluateInParts) {
      problem.evaluate(worker, x, r, smooth);
      return std::numeric_limits<double>::quiet_NaN();
    }
    const SideBySide sideBySide = [this, worker](size_t parts,
                                                 const std::function<void(size_t)>& part) {
      pool.Parts(parts, part, worker);
    };
    return problem.evaluateInParts(worker, x, r, smooth, sideBySide);
  }

  void ToValues(const double* u, double* x) const {
    for (size_t j = 0; j < n; ++j) {
      const double lo = problem.lower[j], hi = problem.upper[j];
      x[j] = std::min(std::max(lo + u[j] * (hi - lo), lo), hi);
    }
  }
};

// The pass of a Jacobian over the points: dr/du into the columns (from their residuals
// at the stepped points) and the Jacobian in z row by row, the rows of a long problem in
// parts side by side; then J^T J's upper triangle, each sum over the points in their
// order. N, the number of parameters, a constant, so that the sums stay in registers.
struct ColumnsPass {
  const double* last;
  const unsigned char* lastSmooth;
  size_t m;
  const double* h;      // the columns' steps in u
  const double* slope;  // du/dz
  double* const* column;
  const unsigned char* const* smooth;
  double* jacobian;
  size_t tda;
  double* sums;

  template <size_t N>
  void Rows(size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i) {
      double* row = jacobian + i * tda;
      for (size_t j = 0; j < N; ++j) {
        const double c = smooth[j][i] && lastSmooth[i] ? (column[j][i] - last[i]) / h[j] : 0.0;
        column[j][i] = c;
        row[j] = c * slope[j];
      }
    }
  }

  template <size_t N>
  void Sums() const {
    double s[N * (N + 1) / 2] = {};
    for (size_t i = 0; i < m; ++i) {
      double c[N];
      for (size_t j = 0; j < N; ++j) c[j] = column[j][i];
      size_t k = 0;
      for (size_t a = 0; a < N; ++a)
        for (size_t b = a; b < N; ++b) s[k++] += c[a] * c[b];
    }
    for (size_t k = 0; k < N * (N + 1) / 2; ++k) sums[k] = s[k];
  }

  template <size_t N>
  void Run(Pool& pool, int worker) const {
    const size_t parts = m / kDescentPartRows;
    if (parts > 1) {
      pool.Parts(
          parts, [this, parts](size_t k) { Rows<N>(m * k / parts, m * (k + 1) / parts); }, worker);
    } else {
      Rows<N>(0, m);
    }
    Sums<N>();
  }
};

// One descent: GSL's workspace over the map of z onto the box, and its Jacobian's
// columns evaluated through the pool.
//
// With more than one thread, the Jacobian's columns at each point GSL asks residuals for
// are queued with them, and not waited for: GSL asks for the Jacobian at each point it
// accepts, right after its residuals, so that an accepted step costs the time of one
// evaluation rather than two. The columns of a step GSL rejects are dropped and not
// counted: the runs counted, and every result, are those of the descent on one thread,
// which evaluates the columns only when GSL asks for them.
class DescentRun {
 public:
  // `abandoned`, when given, ends the descent as the search's cancel does (Run false).
  DescentRun(Shared& s, int worker, const std::atomic<bool>* abandoned = nullptr)
      : s_(s), worker_(worker), abandoned_(abandoned) {
    const size_t n = s.n, m = s.m;
    DescentBuffers b = s.TakeBuffers();
    last_ = std::move(b.last), lastSmooth_ = std::move(b.lastSmooth);
    columns_ = std::move(b.columns[0]), smooth_ = std::move(b.smooth[0]);
    // Every value is written before it is read: evaluations fill them whole.
    last_.resize(m), lastSmooth_.resize(m);
    Size(columns_, n, m), Size(smooth_, n, m);
    // Not for more parameters than the one-pass columns take (Df): they would be made
    // twice.
    aheadOn_ = s.pool.size() > 1 && s.n <= kMaxSearchParameters && s.problem.evaluateAhead;
    for (int k = 0; k < 2; ++k) {
      Ahead& a = ahead_[k];
      a.columns = std::move(b.columns[k + 1]), a.smooth = std::move(b.smooth[k + 1]);
      if (aheadOn_) Size(a.columns, n, m), Size(a.smooth, n, m);
      a.stepped.assign(n, std::vector<double>(n));
    }
    u_.resize(n);
    stepped_.assign(n, std::vector<double>(n));
    normal_.assign(n * n, 0.0);
  }
  ~DescentRun() {
    SettleAhead();
    DescentBuffers b{std::move(last_), std::move(lastSmooth_), {}, {}};
    b.columns[0] = std::move(columns_), b.smooth[0] = std::move(smooth_);
    for (int k = 0; k < 2; ++k)
      b.columns[k + 1] = std::move(ahead_[k].columns),
                    b.smooth[k + 1] = std::move(ahead_[k].smooth);
    s_.GiveBack(std::move(b));
  }
  DescentRun(const DescentRun&) = delete;
  DescentRun& operator=(const DescentRun&) = delete;

  // Runs the descent from the parameters `begin`; false when cancelled.
  bool Run(const std::vector<double>& begin, Descent* out) {
    const size_t n = s_.n;
    std::vector<double> z(n);
    for (size_t j = 0; j < n; ++j) {
      const double width = s_.problem.upper[j] - s_.problem.lower[j];
      const double u =
          std::clamp((begin[j] - s_.problem.lower[j]) / width, kStartInside, 1 - kStartInside);
      z[j] = std::asin(2 * u - 1);
    }
    if (!Descend(z, false)) return false;
    if (atWall_ && !WalkTheWall()) return false;
    // The map's slope vanishes at a bound, so a descent toward a bound slows as it
    // nears it: an end near a bound descends once more from the bound itself, where
    // that parameter's slope is 0 and it stays, and is kept there when that fits better.
    std::vector<double> onBound = acceptedU_;
    bool near = false;
    for (double& u : onBound) {
      if (u > kNearBound && u < 1 - kNearBound) continue;
      u = u <= kNearBound ? 0.0 : 1.0;
      near = true;
    }
    if (near) {
      const std::vector<double> before = acceptedU_, normal = normal_;
      const double sum = accepted_;
      AlongTheValley(acceptedU_, &onBound);
      for (size_t j = 0; j < n; ++j)
        z[j] = onBound[j] == 0.0   ? -kPi / 2
               : onBound[j] == 1.0 ? kPi / 2
                                   : std::asin(2 * onBound[j] - 1);
      if (!Descend(z, true)) return false;
      if (!(accepted_ < sum)) {
        acceptedU_ = before, normal_ = normal, accepted_ = sum;
      }
    }
    // The point of the last Jacobian is the descent's position: GSL evaluates the
    // Jacobian at each point it accepts, and only there.
    std::vector<double> end = acceptedU_;
    for (double& u : end) {
      if (u < kOnBound) u = 0;
      if (u > 1 - kOnBound) u = 1;
    }
    out->begin = begin;
    out->end.resize(n);
    s_.ToValues(end.data(), out->end.data());
    out->sumOfSquares = accepted_;
    out->runs = runs_;
    out->wall = atWall_;
    normalAtEnd_ = normal_;
    return true;
  }

  // Moves the parameters not on a bound (where *to differs from `from` only in those on
  // one) by what keeps the residuals as they were to first order, the least-squares
  // answer -(J_o^T J_o)^-1 J_o^T J_b (db) by the last Jacobian: a parameter correlated
  // with one put on its bound follows it, so that the point stays in the valley (and
  // on the side of a stop of the model's run where the end was).
  void AlongTheValley(const std::vector<double>& from, std::vector<double>* to) const {
    const size_t n = s_.n;
    std::vector<size_t> others;
    for (size_t j = 0; j < n; ++j)
      if ((*to)[j] == from[j]) others.push_back(j);
    const size_t k = others.size();
    if (k == 0 || k == n) return;
    // The normal equations of the others.
    std::vector<double> a(k * k), b(k, 0.0), d;
    for (size_t p = 0; p < k; ++p) {
      for (size_t q = 0; q < k; ++q) a[p * k + q] = normal_[others[p] * n + others[q]];
      for (size_t j = 0; j < n; ++j) b[p] -= normal_[others[p] * n + j] * ((*to)[j] - from[j]);
    }
    if (!SolveLinear(a, b, k, &d)) return;
    for (size_t p = 0; p < k; ++p) {
      const double u = from[others[p]] + d[p];
      if (std::isfinite(u)) (*to)[others[p]] = std::clamp(u, kStartInside, 1 - kStartInside);
    }
  }

  // One descent from z to where it converges; false when cancelled.
  // onBound: some parameters start on a bound, where their columns are 0, so the
  // scaling by the columns (More's) would divide by 0: the plain Levenberg damping.
  bool Descend(std::vector<double>& z, bool onBound) {
    const GslLibrary& gsl = s_.gsl;
    const size_t n = s_.n;
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = &DescentRun::F;
    fdf.df = &DescentRun::Df;
    fdf.fvv = nullptr;  // Levenberg-Marquardt without acceleration needs none
    fdf.n = s_.m;
    fdf.p = n;
    fdf.params = this;
    gsl_multifit_nlinear_parameters parameters = gsl.default_parameters();
    parameters.trs = gsl.trs_lm;
    parameters.scale = onBound ? gsl.scale_levenberg : gsl.scale_more;
    parameters.solver = gsl.solver_cholesky;  // J^T J: m n^2 once a Jacobian, not a QR
    gsl_multifit_nlinear_workspace* w = gsl.alloc(gsl.trust, &parameters, s_.m, n);
    if (!w) return false;
    gsl_vector start{n, 1, z.data(), nullptr, 0};
    int status = gsl.init(&start, &fdf, w);
    const double dof = static_cast<double>(s_.m > n ? s_.m - n : 1);
    int stalled = 0;
    wallHits_ = 0;
    bool converged = false;
    double promised = kNaN;  // the decrement at the point the step began from
    while (status == GSL_SUCCESS && !Stopped()) {
      const double before = accepted_;
      status = gsl.iterate(w);
      if (status != GSL_SUCCESS) break;
      int info = 0;
      const int test = gsl.test(1e-12, 0.0, 0.0, &info, w);
      // A single small drop does not end a descent along a long valley, where each step
      // is short but the sum still has far to fall: the decrement says how far.
      const double limit = kConvergedChiSquare * accepted_ / dof;
      const double decrement = Decrement();
      const double drop = before - accepted_;
      const double counts =
          std::isfinite(promised) ? std::max(limit, kStallShare * promised) : limit;
      promised = decrement;
      if (drop > counts) wallHits_ = 0;  // the wall's hits since the last step that counted
      stalled = drop <= counts ? stalled + 1 : 0;
      if (std::isfinite(decrement) ? decrement <= limit : drop <= limit) {
        converged = true;
        break;
      }
      // GSL's test: a step below 1e-12 of the coordinates, after rejected steps a trust
      // region that collapsed rather than a descent that converged.
      if (test == GSL_SUCCESS) break;
      if (stalled >= kStalledSteps) break;
      if (runs_ >= s_.runsPerDescent) break;
    }
    // Ended short of the decrement's limit with its steps turned back by points that
    // became misses: the descent stands at a wall of misses.
    atWall_ = !converged && wallHits_ >= kWallHits;
    gsl.free(w);
    return !Stopped();
  }

  // A descent that stalled against a wall of misses goes on by Gauss-Newton steps cut
  // short of the wall: GSL's trust region, turned back by each trial past it, shrinks
  // until its steps no longer count, while the Gauss-Newton step still lowers the sum up
  // to the wall. Each step is the longest of the full step and its halvings
  // (kWallHalvings at most) that keeps every smooth residual smooth and lowers the sum;
  // the walk ends when the decrement says it has converged (atWall_ false: a minimum
  // off the wall after all), when no halving lowers the sum (at the wall, atWall_ true)
  // or after the descent's runs. False when cancelled.
  bool WalkTheWall() {
    const size_t n = s_.n, m = s_.m;
    const double dof = static_cast<double>(m > n ? m - n : 1);
    // GSL evaluated the residuals last at a trial: the accepted point's once more.
    std::vector<double> u = acceptedU_, trial(n);
    Evaluate(worker_, u.data(), last_.data(), lastSmooth_.data());
    ++runs_;
    double here = EdgeOfTheLast();
    lastSum_ = SumOfSquares(last_);
    Accept(u);
    if (s_.cancel.load()) return false;
    std::vector<double> r(m);
    std::vector<unsigned char> smooth(m);
    while (runs_ < s_.runsPerDescent) {
      const double limit = kConvergedChiSquare * accepted_ / dof;
      std::vector<double> step;
      const double decrement = Decrement(&step);
      if (!std::isfinite(decrement)) return true;
      if (decrement <= limit) {
        atWall_ = false;
        return true;
      }
      // The step along the wall where its edge is known, then the plain one.
      std::vector<double> along, outward;
      if (std::isfinite(here) && AlongTheEdge(u, here, step, &along, &outward)) {
        if (!std::isfinite(along[0])) return !s_.cancel.load();
      } else {
        along.clear();
      }
      bool found = false;
      double edge = kNaN;
      for (const std::vector<double>* d : {&along, &step}) {
        if (d->empty()) continue;
        std::vector<double> dir = *d;
        double t = 1;
        bool corrected = d != &along;
        for (int k = 0; k <= kWallHalvings && runs_ < s_.runsPerDescent; ++k, t /= 2) {
          for (size_t j = 0; j < n; ++j) trial[j] = std::clamp(u[j] + t * dir[j], 0.0, 1.0);
          Evaluate(worker_, trial.data(), r.data(), smooth.data());
          ++runs_;
          if (s_.cancel.load()) return false;
          edge = EdgeOfTheLast();
          const double sum = SumOfSquares(r);
          if (sum < accepted_ && Smooth(smooth) >= acceptedSmooth_) {
            found = true;
            break;
          }
          if (!corrected && Smooth(smooth) < acceptedSmooth_ && std::isfinite(edge) &&
              edge < here) {
            // Across the wall after all, by its curvature: the same step with the edge
            // raised by twice the shortfall, once.
            for (size_t j = 0; j < n; ++j) dir[j] += kWallCorrection * (here - edge) * outward[j];
            corrected = true;
            t *= 2;
          }
        }
        if (found) break;
      }
      if (!found) return true;
      const double gain = accepted_ - SumOfSquares(r);
      u = trial;
      here = edge;
      last_ = r, lastSmooth_ = smooth;
      lastSum_ = SumOfSquares(last_);
      Accept(u);
      if (s_.cancel.load()) return false;
      if (gain < kWalkGain * accepted_ / dof) return true;
    }
    return true;
  }

  // The edge (LeastSquaresProblem::edge) of this thread's last evaluation; NaN without one.
  double EdgeOfTheLast() const { return s_.problem.edge ? s_.problem.edge(worker_) : kNaN; }

  // The Gauss-Newton step at u (whose edge is `here`) that keeps the edge where it is to
  // first order: the least of |r + J d|^2 with a^T d = 0, a the edge's slopes over
  // kWallEdgeStep (the steps evaluated side by side), into *along, and the step that
  // raises the edge by 1 with the least rise of the sum, into *outward. False where the
  // edge has no slopes there or the free step moves away from the wall (then the free
  // step is the one to take); *along {NaN} when cancelled.
  bool AlongTheEdge(const std::vector<double>& u, double here, const std::vector<double>& free,
                    std::vector<double>* along, std::vector<double>* outward) {
    const size_t n = s_.n, m = s_.m;
    std::vector<double> a(n), h(n);
    std::vector<std::vector<double>> at(n, u), r(n, std::vector<double>(m));
    std::vector<std::vector<unsigned char>> smooth(n, std::vector<unsigned char>(m));
    Pool::Group group;
    for (size_t j = 0; j < n; ++j) {
      h[j] = u[j] + kWallEdgeStep <= 1 ? kWallEdgeStep : -kWallEdgeStep;
      at[j][j] = u[j] + h[j];
      s_.pool.Evaluation(group, [&, j](int worker) {
        if (s_.cancel.load(std::memory_order_relaxed)) return;
        Evaluate(worker, at[j].data(), r[j].data(), smooth[j].data());
        a[j] = (s_.problem.edge(worker) - here) / h[j];
      });
    }
    s_.pool.Help(group, worker_);
    runs_ += n;
    if (s_.cancel.load()) {
      along->assign(1, kNaN);
      return true;
    }
    for (size_t j = 0; j < n; ++j)
      if (!std::isfinite(a[j])) return false;
    double aFree = 0;
    for (size_t j = 0; j < n; ++j) aFree += a[j] * free[j];
    if (aFree >= 0) return false;
    // d = free + mu y, y = (J^T J)^-1 a, mu = -a^T free / a^T y.
    std::vector<double> y;
    if (!SolveLinear(normal_, a, n, &y)) return false;
    double aY = 0;
    for (size_t j = 0; j < n; ++j) aY += a[j] * y[j];
    if (!(aY > 0)) return false;
    const double mu = -aFree / aY;
    outward->assign(n, 0.0);
    for (size_t j = 0; j < n; ++j) (*outward)[j] = y[j] / aY;  // a^T outward = 1
    along->assign(n, 0.0);
    for (size_t j = 0; j < n; ++j) {
      (*along)[j] = free[j] + mu * y[j];
      const bool out =
          (u[j] <= kOnBound && (*along)[j] < 0) || (u[j] >= 1 - kOnBound && (*along)[j] > 0);
      if (out) (*along)[j] = 0;
    }
    return true;
  }

  // The Gauss-Newton decrement at the accepted point (its residuals and Jacobian, which
  // GSL evaluates at each point it accepts): g^T (J^T J)^-1 g with g = J^T r, what the
  // sum of squares would still fall if the residuals were linear in the parameters. A
  // parameter near a bound whose step points out of the box is held there (the descent
  // cannot follow it), the others solved again. NaN where J^T J cannot be solved.
  double Decrement(std::vector<double>* fullStep = nullptr) const {
    const size_t n = s_.n, m = s_.m;
    std::vector<double> g(n, 0.0);
    for (size_t a = 0; a < n; ++a) {
      double sum = 0;
      for (size_t i = 0; i < m; ++i) sum += columns_[a][i] * last_[i];
      g[a] = sum;
    }
    std::vector<bool> held(n, false);
    for (size_t round = 0; round <= n; ++round) {
      std::vector<size_t> moving;
      for (size_t j = 0; j < n; ++j)
        if (!held[j]) moving.push_back(j);
      const size_t k = moving.size();
      if (k == 0) return 0;
      std::vector<double> a(k * k), b(k), step;
      for (size_t p = 0; p < k; ++p) {
        for (size_t q = 0; q < k; ++q) a[p * k + q] = normal_[moving[p] * n + moving[q]];
        b[p] = -g[moving[p]];
      }
      if (!SolveLinear(a, b, k, &step)) return std::numeric_limits<double>::quiet_NaN();
      bool changed = false;
      for (size_t p = 0; p < k; ++p) {
        const double u = acceptedU_[moving[p]];
        if ((u <= kNearBound && step[p] < 0) || (u >= 1 - kNearBound && step[p] > 0)) {
          held[moving[p]] = true;
          changed = true;
        }
      }
      if (changed) continue;
      double decrement = 0;
      for (size_t p = 0; p < k; ++p) decrement -= g[moving[p]] * step[p];
      if (fullStep) {
        fullStep->assign(n, 0.0);
        for (size_t p = 0; p < k; ++p) (*fullStep)[moving[p]] = step[p];
      }
      return decrement;
    }
    return std::numeric_limits<double>::quiet_NaN();
  }

  // J^T J at the end, in the coordinates of the box scaled to the unit cube.
  const std::vector<double>& Normal() const { return normalAtEnd_; }

 private:
  template <typename T>
  static void Size(std::vector<std::vector<T>>& v, size_t n, size_t m) {
    v.resize(n);
    for (std::vector<T>& column : v) column.resize(m);
  }

  bool Stopped() const {
    return s_.cancel.load(std::memory_order_relaxed) ||
           (abandoned_ && abandoned_->load(std::memory_order_relaxed));
  }

  static void FromZ(const gsl_vector* z, double* u) {
    for (size_t j = 0; j < z->size; ++j) u[j] = (1 + std::sin(z->data[j * z->stride])) / 2;
  }

  // The residuals at the unit-cube point u, into r; their sum of squares as the
  // problem's Evaluate gives it (NaN: not made).
  double Evaluate(int worker, const double* u, double* r, unsigned char* smooth) {
    // On the stack for the few parameters of one trace's fit; the many of several shots
    // fitted together (one descent, no more than one call a thread at a time) on the heap.
    double small[kMaxSearchParameters];
    std::vector<double> many;
    if (s_.n > kMaxSearchParameters) many.resize(s_.n);
    double* x = s_.n > kMaxSearchParameters ? many.data() : small;
    s_.ToValues(u, x);
    return s_.Evaluate(worker, x, r, smooth);
  }

  // The points of the Jacobian's columns at u, into stepped: forward steps, backwards
  // where the step would leave the box.
  void StepFrom(const double* u, std::vector<std::vector<double>>& stepped) const {
    for (size_t j = 0; j < s_.n; ++j) {
      std::vector<double>& at = stepped[j];
      at.assign(u, u + s_.n);
      at[j] = u[j] + kJacobianStep <= 1 ? u[j] + kJacobianStep : u[j] - kJacobianStep;
    }
  }

  // Waits for the evaluations of both sets evaluated ahead, dropping those not begun.
  void SettleAhead() {
    for (Ahead& a : ahead_) {
      a.dropped = true;
      s_.pool.Help(a.group, worker_);
    }
  }

  // The columns' residuals at the points stepped_, into columns and smooth, side by
  // side in the pool, from this descent's worker meanwhile.
  void EvaluateColumns(std::vector<std::vector<double>>& columns,
                       std::vector<std::vector<unsigned char>>& smooth) {
    Pool::Group group;
    for (size_t j = 0; j < s_.n; ++j) {
      s_.pool.Evaluation(group, [this, j, &columns, &smooth](int worker) {
        if (Stopped()) return;
        Evaluate(worker, stepped_[j].data(), columns[j].data(), smooth[j].data());
      });
    }
    s_.pool.Help(group, worker_);
  }

  static size_t Smooth(const std::vector<unsigned char>& smooth) {
    return static_cast<size_t>(std::count(smooth.begin(), smooth.end(), 1));
  }

  static int F(const gsl_vector* z, void* data, gsl_vector* f) {
    DescentRun& d = *static_cast<DescentRun*>(data);
    if (d.Stopped()) return GSL_EBADFUNC;
    FromZ(z, d.u_.data());
    d.lastZ_.assign(z->data, z->data + z->size);  // stride 1: GSL's own vectors
    double sum = 0;
    if (!d.aheadOn_) {
      sum = d.Evaluate(d.worker_, d.u_.data(), d.last_.data(), d.lastSmooth_.data());
    } else {
      // The columns there as well, queued before the residuals, for GSL's call of the
      // Jacobian if it accepts the step; F does not wait for them. The set of the step
      // before, which GSL has not accepted, is dropped; the one before that is reused
      // once its evaluations are over (long since, as a rule).
      if (d.aheadReady_ >= 0) d.ahead_[d.aheadReady_].dropped = true;
      Ahead& a = d.ahead_[d.aheadNext_];
      d.s_.pool.Help(a.group, d.worker_);
      a.dropped = false;
      d.StepFrom(d.u_.data(), a.stepped);
      for (size_t j = 0; j < d.s_.n; ++j) {
        d.s_.pool.Evaluation(a.group, [&d, &a, j](int worker) {
          if (a.dropped.load() || d.Stopped()) return;
          d.Evaluate(worker, a.stepped[j].data(), a.columns[j].data(), a.smooth[j].data());
        });
      }
      a.z = d.lastZ_;
      d.aheadReady_ = d.aheadNext_;
      d.aheadNext_ ^= 1;
      sum = d.Evaluate(d.worker_, d.u_.data(), d.last_.data(), d.lastSmooth_.data());
    }
    ++d.runs_;
    for (size_t i = 0; i < d.s_.m; ++i) f->data[i * f->stride] = d.last_[i];
    d.lastSum_ = std::isnan(sum) ? SumOfSquares(d.last_) : sum;
    // A trial that fits worse with fewer smooth residuals than the accepted point: turned
    // back by the wall where they become misses.
    if (d.lastSum_ > d.accepted_ && Smooth(d.lastSmooth_) < d.acceptedSmooth_) ++d.wallHits_;
    if (!std::isfinite(d.lastSum_)) return GSL_EBADFUNC;
    return GSL_SUCCESS;
  }

  static int Df(const gsl_vector* z, void* data, gsl_matrix* jacobian) {
    DescentRun& d = *static_cast<DescentRun*>(data);
    Shared& s = d.s_;
    const size_t n = s.n, m = s.m;
    if (d.Stopped()) return GSL_EBADFUNC;
    double small[kMaxSearchParameters];
    std::vector<double> many;
    if (n > kMaxSearchParameters) many.resize(n);
    double* u = n > kMaxSearchParameters ? many.data() : small;
    FromZ(z, u);
    const bool same = d.lastZ_.size() == n && std::equal(d.lastZ_.begin(), d.lastZ_.end(), z->data);
    if (!same) {  // GSL asks where it last evaluated; this is for safety only
      const double sum = d.Evaluate(d.worker_, u, d.last_.data(), d.lastSmooth_.data());
      ++d.runs_;
      d.lastZ_.assign(z->data, z->data + n);
      d.lastSum_ = std::isnan(sum) ? SumOfSquares(d.last_) : sum;
    }
    if (n > kMaxSearchParameters) {
      // More parameters than the one-pass columns below take (the shots fitted together):
      // the columns and J^T J as Accept makes them.
      d.aheadReady_ = -1;
      const std::vector<double> at(u, u + n);
      d.Accept(at);
      if (d.Stopped()) return GSL_EBADFUNC;
      for (size_t j = 0; j < n; ++j) {
        const double slope = std::cos(z->data[j * z->stride]) / 2;  // du/dz
        const std::vector<double>& c = d.columns_[j];
        for (size_t i = 0; i < m; ++i) jacobian->data[i * jacobian->tda + j] = c[i] * slope;
      }
      return GSL_SUCCESS;
    }
    d.accepted_ = d.lastSum_;
    d.acceptedU_.assign(u, u + n);
    d.acceptedSmooth_ = Smooth(d.lastSmooth_);
    if (d.aheadReady_ >= 0 && d.ahead_[d.aheadReady_].z == d.lastZ_) {
      // Queued with the residuals, at the same points: their evaluations, once over.
      Ahead& a = d.ahead_[d.aheadReady_];
      s.pool.Help(a.group, d.worker_);
      std::swap(d.columns_, a.columns);
      std::swap(d.smooth_, a.smooth);
      std::swap(d.stepped_, a.stepped);
    } else {
      d.StepFrom(u, d.stepped_);
      d.EvaluateColumns(d.columns_, d.smooth_);
    }
    d.aheadReady_ = -1;
    d.runs_ += n;
    if (d.Stopped()) return GSL_EBADFUNC;
    // dr/du column by column and the Jacobian in z row by row, in one pass over the
    // points; J^T J's upper triangle in the same pass, each sum over the points in their
    // order, mirrored below.
    double h[kMaxSearchParameters], slope[kMaxSearchParameters];
    double* column[kMaxSearchParameters];
    const unsigned char* smooth[kMaxSearchParameters];
    for (size_t j = 0; j < n; ++j) {
      h[j] = d.stepped_[j][j] - u[j];
      slope[j] = std::cos(z->data[j * z->stride]) / 2;  // du/dz
      column[j] = d.columns_[j].data();
      smooth[j] = d.smooth_[j].data();
    }
    double sums[kMaxSearchParameters * (kMaxSearchParameters + 1) / 2] = {};
    ColumnsPass pass{d.last_.data(), d.lastSmooth_.data(), m,   h, slope, column, smooth,
                     jacobian->data, jacobian->tda,        sums};
    // The pass for n parameters, a constant in it (at most kMaxSearchParameters).
    using Pass = void (ColumnsPass::*)(Pool&, int) const;
    static_assert(kMaxSearchParameters == 8, "a pass for each number of parameters");
    static constexpr Pass kPasses[kMaxSearchParameters] = {
        &ColumnsPass::Run<1>, &ColumnsPass::Run<2>, &ColumnsPass::Run<3>, &ColumnsPass::Run<4>,
        &ColumnsPass::Run<5>, &ColumnsPass::Run<6>, &ColumnsPass::Run<7>, &ColumnsPass::Run<8>};
    (pass.*kPasses[std::min<size_t>(n, kMaxSearchParameters) - 1])(s.pool, d.worker_);
    for (size_t a = 0, k = 0; a < n; ++a)
      for (size_t b = a; b < n; ++b, ++k) d.normal_[a * n + b] = d.normal_[b * n + a] = sums[k];
    return GSL_SUCCESS;
  }

  // The point u, whose residuals are last_, accepted: the Jacobian's columns dr/du there
  // side by side (forward steps, backwards where the step would leave the box) and J^T J.
  void Accept(const std::vector<double>& u) {
    Shared& s = s_;
    const size_t n = s.n, m = s.m;
    accepted_ = lastSum_;
    acceptedU_ = u;
    acceptedSmooth_ = Smooth(lastSmooth_);
    Pool::Group group;
    for (size_t j = 0; j < n; ++j) {
      std::vector<double>& at = stepped_[j];
      at = u;
      at[j] = u[j] + kJacobianStep <= 1 ? u[j] + kJacobianStep : u[j] - kJacobianStep;
      s.pool.Evaluation(group, [this, j](int worker) {
        if (Stopped()) return;
        Evaluate(worker, stepped_[j].data(), columns_[j].data(), smooth_[j].data());
      });
    }
    s.pool.Help(group, worker_);
    runs_ += n;
    if (Stopped()) return;
    for (size_t j = 0; j < n; ++j) {
      const double h = stepped_[j][j] - u[j];
      std::vector<double>& c = columns_[j];
      const std::vector<unsigned char>& smooth = smooth_[j];
      for (size_t i = 0; i < m; ++i)
        c[i] = smooth[i] && lastSmooth_[i] ? (c[i] - last_[i]) / h : 0.0;  // dr/du
    }
    // J^T J over the rows where both columns can be other than 0: a parameter that moves
    // only some residuals (one shot's of several, studies/shot_set.h) has a column of
    // zeros elsewhere, and the sum skips exact zeros only, so it is the same to the bit.
    std::vector<size_t> from(n, m), to(n, 0);
    for (size_t j = 0; j < n; ++j) {
      const std::vector<double>& c = columns_[j];
      for (size_t i = 0; i < m; ++i) {
        if (c[i] == 0) continue;
        from[j] = std::min(from[j], i);
        to[j] = i + 1;
      }
    }
    for (size_t a = 0; a < n; ++a)
      for (size_t b = 0; b < n; ++b) {
        double sum = 0;
        const size_t begin = std::max(from[a], from[b]), end = std::min(to[a], to[b]);
        for (size_t i = begin; i < end; ++i) sum += columns_[a][i] * columns_[b][i];
        normal_[a * n + b] = sum;
      }
  }

  Shared& s_;
  int worker_;
  const std::atomic<bool>* abandoned_;
  std::vector<double> u_, last_, lastZ_, acceptedU_;
  std::vector<std::vector<double>> columns_, stepped_;
  std::vector<unsigned char> lastSmooth_;
  std::vector<std::vector<unsigned char>> smooth_;
  // Columns queued with the residuals at z (more than one thread, aheadOn_), at the
  // points `stepped`; their evaluations under way while the group has any pending, each
  // skipped once the set is dropped.
  struct Ahead {
    std::vector<std::vector<double>> columns, stepped;
    std::vector<std::vector<unsigned char>> smooth;
    std::vector<double> z;
    Pool::Group group;
    std::atomic<bool> dropped{false};
  };
  Ahead ahead_[2];
  bool aheadOn_ = false;
  int aheadNext_ = 0;    // the set the next step fills
  int aheadReady_ = -1;  // the set of the last step's point, or none
  std::vector<double> normal_, normalAtEnd_;
  double lastSum_ = 0, accepted_ = 0;
  uint64_t runs_ = 0;
  size_t acceptedSmooth_ = 0;  // smooth residuals at the accepted point
  int wallHits_ = 0;           // trials turned back by the wall since the last step that counted
  bool atWall_ = false;        // the last descent ended against a wall of misses
};

// The unit-cube coordinates of the parameters x.
std::vector<double> ToUnit(const LeastSquaresProblem& p, const std::vector<double>& x) {
  std::vector<double> u(x.size());
  for (size_t j = 0; j < x.size(); ++j) u[j] = (x[j] - p.lower[j]) / (p.upper[j] - p.lower[j]);
  return u;
}

// GSL, loaded when a search first needs it; null with the result's error saying why.
const GslLibrary* LoadGsl(LeastSquaresResult* result) {
  std::string loadError;
  const GslLibrary* gsl = LoadGslLibrary(&loadError);
  if (!gsl) result->error = "the least-squares library GSL cannot be loaded: " + loadError;
  return gsl;
}

// The most evaluations of one descent: as the options say, else 100 per parameter.
uint64_t RunsPerDescent(const LeastSquaresOptions& options, size_t n) {
  return options.runsPerDescent > 0 ? static_cast<uint64_t>(options.runsPerDescent)
                                    : 100 * static_cast<uint64_t>(n);
}

}  // namespace

void HaltonPoint(uint64_t k, int dimensions, double* point) {
  static constexpr uint64_t kBases[kMaxSearchParameters] = {2, 3, 5, 7, 11, 13, 17, 19};
  for (int d = 0; d < dimensions && d < kMaxSearchParameters; ++d) {
    const uint64_t base = kBases[d];
    double f = 1, r = 0;
    for (uint64_t i = k; i > 0; i /= base) {
      f /= static_cast<double>(base);
      r += f * static_cast<double>(i % base);
    }
    point[d] = r;
  }
}

LeastSquaresResult LeastSquaresSearch(const LeastSquaresProblem& problem,
                                      const LeastSquaresOptions& options) {
  LeastSquaresResult result;
  const GslLibrary* gsl = LoadGsl(&result);
  if (!gsl) return result;
  const size_t n = problem.start.size(), m = problem.residuals;
  const int jobs = std::max(options.jobs, 1);
  Pool pool(jobs);
  Shared shared{*gsl, problem, n, m, pool};
  shared.runsPerDescent = RunsPerDescent(options, n);
  SearchProgress progress;
  std::mutex progressMutex;  // guards progress against the workers
  auto watch = [&] {
    if (!options.watch) return;
    SearchProgress now;
    {
      std::lock_guard lock(progressMutex);
      now = progress;
    }
    if (options.watch(now)) shared.cancel = true;
  };
  auto noteSum = [&](double sum) {
    std::lock_guard lock(progressMutex);
    if (std::isnan(progress.bestSumOfSquares) || sum < progress.bestSumOfSquares)
      progress.bestSumOfSquares = sum;
  };

  // The global phase: the start and the Halton points, one evaluation each.
  // At least a point for each descent asked for beyond the start's.
  const int samples = std::max(options.samples > 0 ? options.samples : 16 + 8 * static_cast<int>(n),
                               options.descents - 1);
  std::vector<std::vector<double>> points(static_cast<size_t>(samples) + 1, std::vector<double>(n));
  std::vector<double> sums(points.size());
  points[0] = problem.start;
  for (int k = 1; k <= samples; ++k) {
    std::vector<double> u(n);
    HaltonPoint(static_cast<uint64_t>(k), static_cast<int>(n), u.data());
    shared.ToValues(u.data(), points[static_cast<size_t>(k)].data());
  }
  progress.samples = samples;
  {
    // The residuals of each worker's evaluations, kept from one to the next.
    std::vector<std::vector<double>> residuals(static_cast<size_t>(jobs));
    std::vector<std::vector<unsigned char>> smooths(static_cast<size_t>(jobs));
    Pool::Group group;
    for (size_t k = 0; k < points.size(); ++k) {
      pool.Evaluation(group, [&, k](int worker) {
        if (shared.cancel.load(std::memory_order_relaxed)) return;
        std::vector<double>& r = residuals[static_cast<size_t>(worker)];
        std::vector<unsigned char>& smooth = smooths[static_cast<size_t>(worker)];
        r.resize(m);
        smooth.resize(m);
        const double given = shared.Evaluate(worker, points[k].data(), r.data(), smooth.data());
        const double sum = std::isnan(given) ? SumOfSquares(r) : given;
        sums[k] = std::isfinite(sum) ? sum : std::numeric_limits<double>::infinity();
        noteSum(sums[k]);
        std::lock_guard lock(progressMutex);
        if (k > 0) ++progress.samplesDone;
      });
    }
    pool.Wait(group, watch);
  }
  if (shared.cancel) {
    result.cancelled = true;
    return result;
  }
  result.sampleRuns = points.size();
  result.runs = points.size();

  // The descents' starts: the start itself, then the best sample points, each apart
  // from those before it; once those run out, the rest in their order.
  std::vector<size_t> order(points.size() - 1);
  std::iota(order.begin(), order.end(), size_t{1});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return sums[a] < sums[b]; });
  std::vector<size_t> candidates = {0}, later;
  for (size_t k : order) {
    const std::vector<double> u = ToUnit(problem, points[k]);
    bool apart = true;
    for (size_t c : candidates) {
      const std::vector<double> v = ToUnit(problem, points[c]);
      double distance = 0;
      for (size_t j = 0; j < n; ++j) distance = std::max(distance, std::abs(u[j] - v[j]));
      if (distance < kDistinctStarts) apart = false;
    }
    (apart ? candidates : later).push_back(k);
  }
  candidates.insert(candidates.end(), later.begin(), later.end());

  const bool fixed = options.descents > 0;
  const size_t most =
      std::min(candidates.size(), static_cast<size_t>(fixed ? options.descents : kMaxDescents));
  std::vector<std::vector<double>> normals;
  std::vector<size_t> descentOrder;  // the descents by their sums, best first
  auto sameMinimum = [&](const Descent& a, size_t minimumDescent) {
    const Descent& b = result.descents[minimumDescent];
    const std::vector<double>& normal = normals[minimumDescent];
    const std::vector<double> ua = ToUnit(problem, a.end), ub = ToUnit(problem, b.end);
    double q = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) q += (ua[i] - ub[i]) * normal[i * n + j] * (ua[j] - ub[j]);
    const double s2 = b.sumOfSquares / static_cast<double>(m > n ? m - n : 1);
    return q <= kSameMinimum * kSameMinimum * s2;
  };
  // The descents' results, and whether each has ended, as they come in. With more than
  // one thread the next round's descents are queued with a round's, after them, so that
  // the threads the round leaves idle run them ahead (one round ahead only: a long
  // trace's descent holds its buffers while it runs); which of them the result takes is
  // decided by the rounds alone, the rest abandoned and not counted. On one thread a
  // round's descents are queued when it begins.
  std::vector<Descent> outs(most);
  std::vector<std::vector<double>> outNormals(most);
  std::vector<char> ended(most, 0);  // guarded by progressMutex
  std::vector<Pool::Group> groups(most);
  std::unique_ptr<std::atomic<bool>[]> abandoned(new std::atomic<bool>[most]);
  for (size_t d = 0; d < most; ++d) abandoned[d] = false;
  size_t queued = 0;
  auto queue = [&](size_t upTo) {
    for (; queued < upTo; ++queued) {
      const size_t d = queued;
      pool.Descent(groups[d], [&, d](int worker) {
        if (abandoned[d].load()) return;
        DescentRun run(shared, worker, &abandoned[d]);
        Descent& out = outs[d];
        out.sample = static_cast<int>(candidates[d]);
        if (!run.Run(points[candidates[d]], &out)) return;
        outNormals[d] = run.Normal();
        std::lock_guard lock(progressMutex);
        ended[d] = 1;
        if (d < static_cast<size_t>(progress.descents)) ++progress.descentsDone;
      });
    }
  };
  // Waits for the descents not taken, once abandoned.
  auto abandonTheRest = [&] {
    for (size_t d = result.descents.size(); d < queued; ++d) abandoned[d] = true;
    for (size_t d = result.descents.size(); d < queued; ++d) pool.Wait(groups[d], [] {});
  };
  auto roundEnd = [&](size_t first) {
    return fixed ? most
                 : std::min(most, first + static_cast<size_t>(first == 0 ? kFirstRoundDescents
                                                                         : kNextRoundDescents));
  };
  while (result.descents.size() < most) {
    const size_t first = result.descents.size();
    const size_t round = roundEnd(first);
    {
      std::lock_guard lock(progressMutex);
      progress.descents = static_cast<int>(round);
      for (size_t d = first; d < round; ++d) progress.descentsDone += ended[d];
    }
    queue(jobs > 1 ? roundEnd(round) : round);
    for (size_t d = first; d < round; ++d) pool.Wait(groups[d], watch);
    if (shared.cancel) {
      abandonTheRest();
      LeastSquaresResult none;
      none.cancelled = true;
      return none;
    }
    result.descents.resize(round);
    normals.resize(round);
    for (size_t d = first; d < round; ++d) {
      result.descents[d] = std::move(outs[d]);
      normals[d] = std::move(outNormals[d]);
      noteSum(result.descents[d].sumOfSquares);
    }
    for (size_t d = first; d < round; ++d) result.runs += result.descents[d].runs;
    // The distinct minima: each descent, best first, joins the first minimum it lies
    // within a standard deviation of, or makes a new one.
    descentOrder.resize(result.descents.size());
    std::iota(descentOrder.begin(), descentOrder.end(), size_t{0});
    std::stable_sort(descentOrder.begin(), descentOrder.end(), [&](size_t a, size_t b) {
      return result.descents[a].sumOfSquares < result.descents[b].sumOfSquares;
    });
    result.minima.clear();
    std::vector<size_t> minimumDescent;
    for (size_t d : descentOrder) {
      Descent& descent = result.descents[d];
      size_t which = result.minima.size();
      for (size_t k = 0; k < result.minima.size(); ++k) {
        if (sameMinimum(descent, minimumDescent[k])) {
          which = k;
          break;
        }
      }
      if (which == result.minima.size()) {
        result.minima.push_back({descent.end, descent.sumOfSquares, 0});
        minimumDescent.push_back(d);
      }
      ++result.minima[which].descents;
      descent.minimum = static_cast<int>(which);
    }
    if (!fixed && result.minima.front().descents >= 2) break;
  }
  abandonTheRest();
  result.best = result.minima.front().x;
  result.bestSumOfSquares = result.minima.front().sumOfSquares;
  return result;
}

LeastSquaresResult LeastSquaresDescent(const LeastSquaresProblem& problem,
                                       const LeastSquaresOptions& options) {
  LeastSquaresResult result;
  const GslLibrary* gsl = LoadGsl(&result);
  if (!gsl) return result;
  const size_t n = problem.start.size(), m = problem.residuals;
  Pool pool(std::max(options.jobs, 1));
  Shared shared{*gsl, problem, n, m, pool};
  shared.runsPerDescent = RunsPerDescent(options, n);
  std::atomic<bool> done{false};
  auto watch = [&] {
    if (!options.watch) return;
    SearchProgress now;
    now.descents = 1;
    now.descentsDone = done.load() ? 1 : 0;
    if (options.watch(now)) shared.cancel = true;
  };
  Descent descent;
  {
    Pool::Group group;
    // A task of the pool, so that the descent's thread is one of its workers.
    pool.Descent(group, [&](int worker) {
      DescentRun run(shared, worker);
      if (run.Run(problem.start, &descent)) done = true;
    });
    pool.Wait(group, watch);
  }
  if (shared.cancel) {
    result.cancelled = true;
    return result;
  }
  if (descent.end.empty()) {  // GSL could not make the descent's workspace
    descent.begin = descent.end = problem.start;
    descent.sumOfSquares = std::numeric_limits<double>::quiet_NaN();
  }
  result.runs = descent.runs;
  result.best = descent.end;
  result.bestSumOfSquares = descent.sumOfSquares;
  result.minima.push_back({descent.end, descent.sumOfSquares, 1});
  result.descents.push_back(std::move(descent));
  return result;
}

}  // namespace micropinch
