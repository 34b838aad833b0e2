#include "studies/least_squares_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace micropinch {

namespace {

// The residuals of cos(a t) against cos(4.5 t) at 60 times over 0 .. 3, a in 0.5 .. 6:
// besides the true minimum at a = 4.5 the sum of squares has local minima at smaller a,
// and the start a = 1 lies in the basin of one of them.
LeastSquaresProblem Aliased() {
  LeastSquaresProblem p;
  p.residuals = 60;
  p.lower = {0.5};
  p.upper = {6};
  p.start = {1};
  p.evaluate = [](int, const double* x, double* r, unsigned char* smooth) {
    for (int i = 0; i < 60; ++i) {
      const double t = 3.0 * i / 59;
      r[i] = std::cos(4.5 * t) - std::cos(x[0] * t);
      smooth[i] = 1;
    }
  };
  return p;
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One descent from the start ends in the local minimum; the search finds the true one,
// reached by two descents, and every evaluation is counted: the samples and the
// descents' own.
TEST(LeastSquaresSearch, FindsTheMinimumTheStartsDescentMisses) {
  LeastSquaresOptions one;
  one.descents = 1;
  const LeastSquaresResult alone = LeastSquaresSearch(Aliased(), one);
  ASSERT_EQ(alone.error, "");
  ASSERT_EQ(alone.descents.size(), 1u);
  EXPECT_GT(std::abs(alone.best[0] - 4.5), 0.5) << alone.best[0];
  EXPECT_GT(alone.bestSumOfSquares, 1.0);

  const LeastSquaresResult r = LeastSquaresSearch(Aliased(), {});
  ASSERT_EQ(r.error, "");
  EXPECT_NEAR(r.best[0], 4.5, 1e-6);
  EXPECT_LT(r.bestSumOfSquares, 1e-12);
  ASSERT_FALSE(r.minima.empty());
  EXPECT_GE(r.minima.front().descents, 2);
  EXPECT_EQ(r.descents.front().sample, 0);  // the start's descent comes first
  uint64_t runs = r.sampleRuns;
  for (const Descent& d : r.descents) runs += d.runs;
  EXPECT_EQ(runs, r.runs);
  EXPECT_EQ(r.sampleRuns, 25u);  // the start and 16 + 8 Halton points
}

// A descent alone (a refit next to a minimum): from a start in the true minimum's basin
// it ends there, without a global phase, every evaluation its own, the same bits on 1
// and 4 threads; from the aliased start it ends in the local minimum, as the search's
// first descent does.
TEST(LeastSquaresSearch, ADescentAloneEndsInItsStartsBasin) {
  LeastSquaresProblem near = Aliased();
  near.start = {4.2};
  LeastSquaresOptions one, four;
  four.jobs = 4;
  const LeastSquaresResult a = LeastSquaresDescent(near, one);
  const LeastSquaresResult b = LeastSquaresDescent(near, four);
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.descents.size(), 1u);
  EXPECT_NEAR(a.best[0], 4.5, 1e-6);
  EXPECT_LT(a.bestSumOfSquares, 1e-12);
  EXPECT_EQ(a.sampleRuns, 0u);
  EXPECT_EQ(a.runs, a.descents.front().runs);
  EXPECT_LT(a.runs, 25u);
  ASSERT_EQ(b.best.size(), 1u);
  EXPECT_TRUE(SameBits(a.best[0], b.best[0]));
  EXPECT_TRUE(SameBits(a.bestSumOfSquares, b.bestSumOfSquares));
  EXPECT_EQ(a.runs, b.runs);

  LeastSquaresOptions first;
  first.descents = 1;
  const LeastSquaresResult searched = LeastSquaresSearch(Aliased(), first);
  const LeastSquaresResult alone = LeastSquaresDescent(Aliased(), one);
  ASSERT_EQ(alone.best.size(), 1u);
  EXPECT_TRUE(SameBits(alone.best[0], searched.descents.front().end[0]));
}

// A minimum outside the box: the search ends on the bound itself.
TEST(LeastSquaresSearch, EndsOnTheBoundThatHoldsItBack) {
  LeastSquaresProblem p = Aliased();
  p.lower = {3};
  p.upper = {4.2};
  p.start = {3.5};
  const LeastSquaresResult r = LeastSquaresSearch(p, {});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.best[0], 4.2);
}

// The aliased problem whose last residuals are misses where a > 3.8 + 0.05 (59 - i) (a
// model's stop before its last points): a descent from 3.6 toward the smooth minimum at
// 4.5 meets the wall at 3.8 and is told to stand there, not at a minimum; the same descent
// without the wall converges at 4.5, and is not.
TEST(LeastSquaresSearch, ADescentHeldByAWallOfMissesSaysSo) {
  LeastSquaresProblem p = Aliased();
  p.start = {3.6};
  const LeastSquaresResult free = LeastSquaresDescent(p, {});
  ASSERT_EQ(free.descents.size(), 1u);
  EXPECT_NEAR(free.best[0], 4.5, 1e-6);
  EXPECT_FALSE(free.descents.front().wall);
  p.evaluate = [](int, const double* x, double* r, unsigned char* smooth) {
    for (int i = 0; i < 60; ++i) {
      const double t = 3.0 * i / 59;
      r[i] = std::cos(4.5 * t) - std::cos(x[0] * t);
      smooth[i] = 1;
      if (i >= 55 && x[0] > 3.8 + 0.05 * (59 - i)) r[i] = 10, smooth[i] = 0;
    }
  };
  const LeastSquaresResult held = LeastSquaresDescent(p, {});
  ASSERT_EQ(held.descents.size(), 1u);
  EXPECT_LT(held.best[0], 3.8);
  EXPECT_GT(held.best[0], 3.7);
  EXPECT_TRUE(held.descents.front().wall) << held.best[0] << " " << held.bestSumOfSquares;
}

// One thread or eight, the same descents to the last bit.
TEST(LeastSquaresSearch, TheSameForAnyNumberOfJobs) {
  LeastSquaresOptions a, b;
  a.jobs = 1;
  b.jobs = 8;
  const LeastSquaresResult one = LeastSquaresSearch(Aliased(), a);
  const LeastSquaresResult eight = LeastSquaresSearch(Aliased(), b);
  ASSERT_EQ(one.descents.size(), eight.descents.size());
  EXPECT_EQ(one.runs, eight.runs);
  for (size_t d = 0; d < one.descents.size(); ++d) {
    EXPECT_TRUE(SameBits(one.descents[d].end[0], eight.descents[d].end[0]));
    EXPECT_TRUE(SameBits(one.descents[d].sumOfSquares, eight.descents[d].sumOfSquares));
    EXPECT_EQ(one.descents[d].runs, eight.descents[d].runs);
  }
}

// Rosenbrock's valley as residuals (10 (b - a^2), 1 - a) over -2 .. 2, counting every
// evaluation: its descents have steps that GSL rejects, after which it asks for no
// Jacobian there.
LeastSquaresProblem Valley(std::atomic<int>* evaluations) {
  LeastSquaresProblem p;
  p.residuals = 2;
  p.lower = {-2, -2};
  p.upper = {2, 2};
  p.start = {-1.2, 1};
  p.evaluate = [evaluations](int, const double* x, double* r, unsigned char* smooth) {
    ++*evaluations;
    r[0] = 10 * (x[1] - x[0] * x[0]);
    r[1] = 1 - x[0];
    smooth[0] = smooth[1] = 1;
  };
  return p;
}

// On more than one thread the descents queue the Jacobian's columns with the residuals of
// each step, before GSL accepts it: the results and the runs counted stay those of one
// thread, which evaluates no more than it counts, for the search and for a descent alone.
TEST(LeastSquaresSearch, ColumnsEvaluatedAheadAreNotCounted) {
  std::atomic<int> oneCalls{0}, eightCalls{0};
  LeastSquaresOptions a, b;
  a.jobs = 1;
  b.jobs = 8;
  const LeastSquaresResult one = LeastSquaresSearch(Valley(&oneCalls), a);
  const LeastSquaresResult eight = LeastSquaresSearch(Valley(&eightCalls), b);
  ASSERT_EQ(one.error, "");
  EXPECT_NEAR(one.best[0], 1, 1e-6);
  EXPECT_EQ(static_cast<uint64_t>(oneCalls.load()), one.runs);
  EXPECT_EQ(one.runs, eight.runs);
  // Some ahead of GSL's call, which it may not make: as many or more, as the threads
  // happened to take them up before the step was dropped.
  EXPECT_GE(static_cast<uint64_t>(eightCalls.load()), eight.runs);
  ASSERT_EQ(one.descents.size(), eight.descents.size());
  for (size_t d = 0; d < one.descents.size(); ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(one.descents[d].runs, eight.descents[d].runs);
    EXPECT_TRUE(SameBits(one.descents[d].sumOfSquares, eight.descents[d].sumOfSquares));
    for (size_t j = 0; j < 2; ++j)
      EXPECT_TRUE(SameBits(one.descents[d].end[j], eight.descents[d].end[j]));
  }

  oneCalls = eightCalls = 0;
  const LeastSquaresResult alone = LeastSquaresDescent(Valley(&oneCalls), a);
  const LeastSquaresResult aside = LeastSquaresDescent(Valley(&eightCalls), b);
  EXPECT_EQ(static_cast<uint64_t>(oneCalls.load()), alone.runs);
  EXPECT_EQ(alone.runs, aside.runs);
  EXPECT_GE(static_cast<uint64_t>(eightCalls.load()), aside.runs);
  ASSERT_EQ(aside.best.size(), 2u);
  for (size_t j = 0; j < 2; ++j) EXPECT_TRUE(SameBits(alone.best[j], aside.best[j]));
}

// The watch ends the search: cancelled, nothing else set.
TEST(LeastSquaresSearch, EndsWhenTheWatchSaysSo) {
  LeastSquaresProblem p = Aliased();
  const auto evaluate = p.evaluate;
  p.evaluate = [evaluate](int w, const double* x, double* r, unsigned char* s) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    evaluate(w, x, r, s);
  };
  LeastSquaresOptions o;
  o.watch = [](const SearchProgress&) { return true; };
  const LeastSquaresResult r = LeastSquaresSearch(p, o);
  EXPECT_TRUE(r.cancelled);
  EXPECT_TRUE(r.descents.empty());
}

}  // namespace

}  // namespace micropinch
