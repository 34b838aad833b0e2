#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace micropinch {

// A search for the least sum of squares of a residual vector over a box of bounds, that
// looks for every minimum rather than the one nearest its start.
//
// The global phase runs the residuals once at the start and at each of `samples` points
// of the Halton sequence in the box, side by side. The local phase is least-squares
// descents (GSL's trust region, Levenberg-Marquardt; its geodesic acceleration cost a run
// more a step and saved none on the fit's traces) from the
// start and from the best sample points that lie apart from each other. A descent works
// in unbounded coordinates z, one per parameter, with the parameter at
//   lower + (upper - lower) (1 + sin z) / 2,
// a smooth map onto the bounds that reaches each bound (a clamp would leave the descent
// a flat function outside the box, where it can stop and never come back). The Jacobian
// is by forward differences, each column one evaluation of the residuals at a step of
// kJacobianStep of the bounds' width (backwards near the upper bound), the columns of
// one Jacobian evaluated side by side.
//
// Two descents reached the same minimum when their end points lie within a tenth of a
// standard deviation of each other by the Jacobian of the better one:
// (dx)^T J^T J (dx) <= 0.01 s^2, s^2 = SSR / (m - n) of the better. Equal sums of squares at points
// further apart are two minima (a flat valley's ends that the data do not decide between). Without
// a fixed number of descents the search runs descents in rounds (kFirstRoundDescents, then
// kNextRoundDescents more) until its best minimum has been reached by two of them, or kMaxDescents
// have run.
//
// Every result is the same bit for bit for any number of threads: each evaluation
// depends on its point alone, and which descents run depends on the results alone.
//
// GSL rather than Ceres: a C library with a small, stable interface that is loaded when a
// fit begins (host/gsl_library.h), single-threaded inside, taking the Jacobian from its
// caller; Ceres's strengths (automatic derivatives, large sparse problems) do not apply
// to at most eight parameters of a model run, and it would be linked into every start of
// the program with Eigen, glog and its solvers.

inline constexpr int kMaxSearchParameters = 8;
inline constexpr int kFirstRoundDescents = 4;
inline constexpr int kNextRoundDescents = 2;
inline constexpr int kMaxDescents = 12;
// The forward difference's step, a share of the bounds' width.
inline constexpr double kJacobianStep = 1e-6;
// The step of the edge's slope, a share of the bounds' width.
inline constexpr double kWallEdgeStep = 1e-2;

// Runs part(k) for each k of 0 .. parts - 1 side by side on the search's threads, the
// caller's among them, and returns when all are done: for an evaluation whose own work
// divides into parts that do not depend on each other (the points of a long trace). A
// part must not call it again.
using SideBySide = std::function<void(size_t parts, const std::function<void(size_t part)>& part)>;

struct LeastSquaresProblem {
  size_t residuals = 0;  // m, at least one
  // n each, lower < upper, lower <= start <= upper
  std::vector<double> lower, upper, start;
  // The m residuals at x (n values), into r, and into smooth whether each is a smooth
  // function of x there (1) or a miss without one (0: the Jacobian takes no slope where
  // either end of a difference is a miss, so that a jump is never read as a slope).
  // `worker` (0 .. jobs - 1) names the thread's own slot: no two calls at the same time
  // have the same worker. Called from the search's threads.
  std::function<void(int worker, const double* x, double* r, unsigned char* smooth)> evaluate;
  // Optional: where the smooth residuals of the worker's last evaluation end, a value
  // that falls as x moves toward the wall where smooth residuals turn into misses (a
  // model's stop on the time axis of its points); NaN where it has none. Called from the
  // same thread right after evaluate. A descent that walks along the wall keeps it where
  // it is to first order, its slope taken over kWallEdgeStep of the bounds' widths (the
  // value may move in small jumps, as a stop on a run's steps does).
  std::function<double(int worker)> edge;
  // Whether a descent may evaluate a step's Jacobian columns before GSL accepts the step
  // (on more than one thread): false for an evaluate whose own counts or caches must not
  // see the columns of steps that are then rejected.
  bool evaluateAhead = true;
  // Optional, in place of evaluate: the same, with a way to spread the evaluation's own
  // work over the threads that have nothing else to do. Its results must not depend on
  // how the parts are spread. Returns the sum of the squares of r added in their order,
  // from the first, when it has made it on the way, else NaN (the search adds them).
  std::function<double(int worker, const double* x, double* r, unsigned char* smooth,
                       const SideBySide& sideBySide)>
      evaluateInParts;
};

// Where a search stands, for the caller's progress line.
struct SearchProgress {
  int samplesDone = 0, samples = 0;
  int descentsDone = 0, descents = 0;  // descents planned so far
  double bestSumOfSquares = std::numeric_limits<double>::quiet_NaN();
};

struct LeastSquaresOptions {
  int samples = 0;         // Halton points; 0: 16 + 8 per parameter; at least descents - 1
  int descents = 0;        // 0: in rounds as above; otherwise exactly this many
  int jobs = 1;            // threads, at least 1; changes nothing in the result
  int runsPerDescent = 0;  // the most evaluations of one descent; 0: 100 per parameter
  // Called from the calling thread about every 50 ms while the search runs: true ends
  // it (cancelled) after the evaluations under way.
  std::function<bool(const SearchProgress&)> watch;
};

struct Descent {
  std::vector<double> begin, end;  // the parameters at its start and at its end
  double sumOfSquares = std::numeric_limits<double>::quiet_NaN();  // at its end
  uint64_t runs = 0;                                               // evaluations
  int sample = 0;   // where it began: 0 the start, k the k-th Halton point
  int minimum = 0;  // the distinct minimum it reached, 0 the best
  // It ended short of convergence against a wall of misses: its steps toward a lower sum
  // turned smooth residuals into misses (a model's stop crossing the last points), so
  // that its end is the wall's, not a minimum of the smooth residuals.
  bool wall = false;
};

struct Minimum {
  std::vector<double> x;
  double sumOfSquares = 0;
  int descents = 0;  // that reached it
};

struct LeastSquaresResult {
  bool cancelled = false;    // nothing else is set
  std::string error;         // the library could not be loaded; nothing else is set
  std::vector<double> best;  // the best minimum's point
  double bestSumOfSquares = 0;
  std::vector<Descent> descents;  // in the order they were started
  std::vector<Minimum> minima;    // distinct, the best first
  uint64_t sampleRuns = 0;        // of the global phase, the start's included
  uint64_t runs = 0;              // every evaluation
};

LeastSquaresResult LeastSquaresSearch(const LeastSquaresProblem& problem,
                                      const LeastSquaresOptions& options);

// One descent alone, from problem.start, without the global phase: a refit next to a
// minimum already found (a profile's, with one parameter held). options.samples and
// options.descents are not used; the Jacobian's columns run on options.jobs threads, and
// the result is the same for any number. The result has the one descent, and its end as
// the best minimum (sumOfSquares NaN when the descent could not start).
LeastSquaresResult LeastSquaresDescent(const LeastSquaresProblem& problem,
                                       const LeastSquaresOptions& options);

// The k-th point (from 1) of the Halton sequence in `dimensions` dimensions (at most
// kMaxSearchParameters), each coordinate in (0, 1): the radical inverses in the bases 2,
// 3, 5, 7, 11, 13, 17, 19.
void HaltonPoint(uint64_t k, int dimensions, double* point);

}  // namespace micropinch
