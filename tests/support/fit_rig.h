#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/pinch_parameters.h"
#include "studies/current_fit.h"
#include "studies/synthetic_trace.h"

namespace micropinch {

// The model's current of `truth` as a trace: its time zero at shiftUs of the trace,
// Gaussian noise of `noise` of the peak current (seeded), at `points` times (0: the
// default number). A setup the model refuses fails the test.
inline CurrentTrace NoisyTrace(const PinchParameters& truth, double shiftUs, uint64_t seed,
                               size_t points = 0, double noise = 0.01) {
  SyntheticTraceOptions o;
  if (points > 0) o.points = points;
  o.shiftUs = shiftUs;
  o.noise = noise;
  o.seed = seed;
  CurrentTrace trace;
  std::string error;
  EXPECT_TRUE(MakeSyntheticTrace(truth, o, &trace, &error)) << error;
  return trace;
}

// us, from the trace's first time to its last.
inline double SpanUs(const CurrentTrace& t) {
  return (t.times.back() - t.times.front()) * 1e6;
}

// A fit from `start` of the parameters named in `free` (as --free takes them, default
// bounds for the trace's span), on `jobs` threads. A name it refuses fails the test.
inline FitOptions FitOptionsFor(const PinchParameters& start, const CurrentTrace& trace,
                                const std::vector<std::string>& free, int jobs = 4) {
  FitOptions o;
  o.setup = start;
  o.jobs = jobs;
  for (const std::string& text : free) {
    FreeParameter f;
    std::string error;
    EXPECT_TRUE(ParseFreeParameter(text, start, 0, SpanUs(trace), &f, &error)) << error;
    o.free.push_back(f);
  }
  return o;
}

}  // namespace micropinch
