#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/pinch_parameters.h"
#include "params/parameter_items.h"
#include "studies/current_trace.h"
#include "studies/dip_finder.h"
#include "studies/fit_uncertainty.h"
#include "studies/least_squares_search.h"
#include "studies/profile_likelihood.h"
#include "studies/residual_tests.h"
#include "studies/step_error.h"

namespace micropinch {

// Fitting the model's parameters to a measured current trace.
//
// The measure of fit is the root mean square of measured minus model current at the
// trace's points inside the window, the model's current taken at every integration
// step and interpolated between steps (ModelCurrent, with its rules for the times
// before the run and after its stop). The model's time axis is the trace's moved by
// `shift`: the model's current at trace time t is its current at model time t - shift,
// so shift is the trace time at which the model's time zero (the bank's switch) lies.
//
// A point after a stop other than "CUR < 0" counts as a miss by its whole measured
// current; a setup the model cannot run counts as a miss by kRefusedMiss times the
// largest measured current at every point. Neither ends the search; but the setup
// itself (the free parameters at their starts) and each free parameter at each of its
// bounds (the others at their starts) must be ones the model runs, and a fit whose best
// setup the model cannot run has fitted nothing (FitResult::error).
//
// The search: LeastSquaresSearch (studies/least_squares_search.h) over the residual
// vector, on `jobs` threads, each with a model run of its own: one run at the start and
// at each of a set of Halton points in the box, then least-squares descents from the
// start and the best of those points until the best minimum has been reached by two of
// them (or `starts` descents when given). The result is the same bit for bit for any
// number of threads. The 1-sigma uncertainties come from the
// Jacobian of the residuals at the optimum (central differences, one-sided at a bound):
// covariance = ErrorBars::chiSquareUnit (J^T J)^-1 (fit_uncertainty.h: the noise of one
// point squared, known or SSR / (m - n), times the residuals' autocorrelation time).
// After them: the residual tests (residual_tests.h), profile intervals where the linear
// sigma does not tell (profile_likelihood.h, refitted with the search's optimizer) and
// the model's numerical error (step_error.h).

// A free parameter: a menu item or an extension item such as R0 (in its unit), the
// time shift (item null, in us), or a parameter of the comparison (item null): `gain`
// and `offset`, which are not the setup's.
struct FreeParameter {
  std::string name;                     // the menu name, "shift", "gain" or "offset"
  const ParameterItem* item = nullptr;  // null for the shift, the gain and the offset
  double start = 0;                     // in the unit below
  double lower = 0, upper = 0;          // bounds, lower < upper
  // The unit of the values: the menu's ("nH", "torr"), "us" for the shift, "A" for the
  // offset, empty for a pure number.
  std::string Unit() const;
  bool IsGain() const;
  bool IsOffset() const;
  bool IsShift() const { return !item && !IsGain() && !IsOffset(); }
};

inline constexpr std::string_view kShiftName = "shift";

// The parameters of the comparison: the model's current is compared with
// gain x measured - offset, so that a calibration known to a few per cent (gain, a pure
// number) and a baseline's offset (A, in the measured current's terms once times the
// gain) can be fitted with the rest. Neither is a field of the setup: a fit takes them
// by --free and --set (gain 1 and offset 0 unless set). Default bounds: gain 0.8 to
// 1.25; offset a tenth of the window's largest measured current to either side.
struct ComparisonParameter {
  const char* name;
  const char* unit;
  double start;            // without --set
  double lowest, highest;  // the default bounds; for the offset, shares of the largest current
  const char* meaning;
};
inline constexpr ComparisonParameter kComparisonParameters[2] = {
    {"gain", "", 1, 0.8, 1.25,
     "the calibration's error: the model is compared with gain x measured - offset"},
    {"offset", "A", 0, -0.1, 0.1, "the measured current's offset: gain x measured - offset"},
};
// The comparison parameter of a name, or null.
const ComparisonParameter* FindComparisonParameter(std::string_view name);

// What a free parameter's start and default bounds depend on besides the setup.
struct FreeContext {
  double shiftStart = 0;      // us
  double traceSpan = 0;       // us, of the window's points
  double gainStart = 1;       // --set gain=
  double offsetStart = 0;     // A, --set offset=
  double largestCurrent = 0;  // A, of the window's measured points
};

// Reads "NAME" or "NAME=LO:HI" of --free. The start of a menu item is its value in
// `setup`; the shift starts at shiftStart (us). Default bounds: from half to twice the
// start (twice to half for a negative start), the abundances ksi1 and ksi2 kept within 0
// and 1; for the shift, a quarter of the trace's time span (traceSpan, us) to either
// side of its start; for an extension item (R0) its own range, ExtensionItem::lowest to
// highest (twice a start above that), which holds a start of 0. A menu item's start of
// 0 has no default bounds (give them); the whole-number
// fields (mb1, mb2, im, Out) and the items that store nothing cannot be free. False
// with one line in *error, "--free L=200:300: the start 110 nH lies outside the bounds",
// when the text or the start does not fit, or when the bounds lie so far apart that
// their width overflows a double.
bool ParseFreeParameter(std::string_view text, const PinchParameters& setup, double shiftStart,
                        double traceSpan, FreeParameter* free, std::string* error);
// The same with the starts of the comparison parameters (gain, offset) and their default
// bounds: gain 0.8 to 1.25 (gain must stay above 0), offset a tenth of the largest current
// to either side of its start (needs bounds when that current is 0).
bool ParseFreeParameter(std::string_view text, const PinchParameters& setup,
                        const FreeContext& context, FreeParameter* free, std::string* error);

// The pinch's timing as one more residual of the fit (--pinch): the model's pinch, the
// time of its least radius (ModelCurrent::pinchTime), against the measured one, the
// measured dip's time (kMeasuredDip, FindPinchDip on the trace from the window's start
// on) or a time given (kGiven). The residual is (t_pinch - t_model) / sigma_t times the
// noise of one point, so that it counts as one point of the trace: sigma_t is the dip's
// fall, from where the fall into it begins to its bottom (PinchDip::fallTime to time:
// the pinch, the least radius, lies within it, the bottom at its end), and at least the
// trace's sampling interval (the median spacing of the window's points), which alone is
// sigma_t for a time given; the noise that
// of FitOptions::pointNoise or else PointNoise of the window's currents, at least
// kPinchNoiseFloor of the measured peak. Without an end of the window given, the window
// ends where the fall into the measured dip begins (PinchDip::fallTime; at the time
// given with kGiven), so that the fit takes the whole rise and the pinch's time, and no
// point of the fall, which the model, stopped at its pinch, cannot follow.
enum class PinchTiming { kOff, kMeasuredDip, kGiven };
inline constexpr double kPinchNoiseFloor = 1e-3;

// Where a fit stands, for a progress line.
struct FitProgress {
  uint64_t modelRuns = 0;                                     // so far
  int startsDone = 0;                                         // descents done
  int starts = 0;                                             // descents planned so far
  double bestRms = std::numeric_limits<double>::quiet_NaN();  // A; NaN before the first run
};

struct FitOptions {
  PinchParameters setup;            // the setup with its --set overrides
  std::vector<FreeParameter> free;  // one to kMaxFreeParameters, names distinct
  double shiftUs = 0;               // us, the shift while "shift" is not among the free
  // The comparison's gain and offset (A) while they are not among the free: the model is
  // compared with gain x measured - offset.
  double gain = 1, offset = 0;
  // A current integrated from a record of dI/dt: the noise of one point of the derivative
  // (A/s, the baseline's scatter) and the uncertainty of the baseline's mean (A/s). Above
  // 0, the uncertainties take the integrated noise as the random walk it is, instead of
  // the residuals' scatter as independent noise (which the walk's smooth wander would make
  // far too small). 0: a plain trace.
  double derivativeNoise = 0, derivativeMeanSigma = 0;
  // us on the trace's own time axis; the window holds the points from..to (both
  // included). Infinite: the whole trace.
  double windowFrom = -std::numeric_limits<double>::infinity();
  double windowTo = std::numeric_limits<double>::infinity();
  // Descents, the start's among them; 0: as many as it takes for two to reach the best
  // minimum, at most kMaxDescents.
  int starts = 0;
  int jobs = 1;          // threads, at least 1; changes nothing in the result
  int runsPerStart = 0;  // the most model runs of one descent; 0: 100 per free parameter
  int samples = 0;       // the global phase's Halton points; 0: 16 + 8 per free parameter
  PinchTiming pinch = PinchTiming::kOff;
  double pinchUs = 0;  // us on the trace's axis, for PinchTiming::kGiven
  // A, the known noise of one point (--sigma, or a baseline's scatter), and where it
  // comes from; 0: the residuals' (fit_uncertainty.h).
  double pointNoise = 0;
  std::string pointNoiseSource = "--sigma";
  bool profileAll = false;  // profile intervals for every parameter, not only where needed
  // false: no profile intervals at all (a fit that only starts a larger one, such as the
  // first fit of each shot of a set: shot_set.h)
  bool profiles = true;
  bool stepError = true;  // judge the model's numerical error at the optimum (step_error.h)
  // A short-circuit shot: the trace is compared with the shorted bank's damped sine
  // (studies/short_circuit.h) of the setup's C, U, L and R0 instead of model runs.
  bool shortCircuit = false;
  // Polled by the calling thread about every 50 ms while the starts run, every few
  // thousand points while the window is prepared and between the model runs and rows of
  // the uncertainties after the search: true ends the fit (interrupted) after the model
  // runs under way.
  std::function<bool()> interrupted;
  // Called from the calling thread about every 50 ms while the starts run, and once
  // when they are done.
  std::function<void(const FitProgress&)> progress;
};

inline constexpr int kMaxFreeParameters = kMaxSearchParameters;
// The loops over the window's points poll FitOptions::interrupted once every this many.
inline constexpr size_t kFitPollPoints = 4096;
// An evaluation of the search samples the model's current at this many of a long trace's
// points or more in a part of its own (a fraction of a millisecond's work), the parts side
// by side: a trace of twice as many or more is sampled in parts.
inline constexpr size_t kFitPartPoints = 8192;
// The miss at every point of a setup the model cannot run, in units of the largest
// measured current.
inline constexpr double kRefusedMiss = 1e3;
// A fit whose RMS is above this share of the measured peak current does not reach the
// trace.
inline constexpr double kReachedRmsShare = 0.05;
// A, the least peak of the measured current in the window (1 mA, the smallest unit the
// trace reader knows): a window of no current, or of negative current only, has no
// discharge to fit and no peak to measure the RMS by.
inline constexpr double kMinPeakCurrent = 1e-3;

struct FittedParameter {
  FreeParameter free;
  double value = 0;  // in free.Unit()
  // 1 sigma; NaN when the Jacobian does not determine it (no effect of the parameter on
  // the residuals, fewer points than free parameters plus one, or a variance that is not
  // a finite number).
  double uncertainty = std::numeric_limits<double>::quiet_NaN();
  bool atBound = false;  // the value lies on one of its bounds
};

// A peak and a dip of a current curve at the window's points: the largest current, and
// after it the least one if the current rises again after that (no dip otherwise).
struct CurrentFeatures {
  double peakCurrent = 0;  // A
  double peakTime = 0;     // us, trace time
  bool hasDip = false;
  double dipCurrent = 0;  // A
  double dipTime = 0;     // us, trace time
};

// The pinch's residual of a fit with --pinch.
struct PinchFit {
  bool used = false;
  double measuredUs = 0;  // the measured (or given) pinch, trace time
  double modelUs = 0;     // the fitted run's least radius, trace time
  double sigmaUs = 0;     // sigma_t, us
  double noise = 0;       // A, the noise that scales it
  double residual = 0;    // A, (measured - model) / sigma_t times the noise
  double windowToUs = 0;  // us, the window's end: given, or where the fall into the dip begins
};

// One least-squares descent of the search.
struct FitDescent {
  std::vector<double> begin, end;  // the free parameters' values, in their units
  double rms = 0;                  // A, at the end
  uint64_t runs = 0;               // model runs, its Jacobians' included
  int sample = 0;                  // where it began: 0 the start, k the k-th Halton point
  int minimum = 0;                 // the distinct minimum it reached, 0 the best
  // It ended where the fitted run's stop meets a point of the window: the sum would fall
  // further only with that point a miss (LeastSquaresProblem::edge, Descent::wall).
  bool wall = false;
};

// A distinct minimum that the descents reached.
struct FitMinimum {
  std::vector<double> values;  // the free parameters' values
  double rms = 0;              // A
  int descents = 0;            // that reached it
};

struct FitResult {
  bool interrupted = false;  // the fit was ended by FitOptions::interrupted; nothing else is set
  std::string error;         // the options or the trace could not be used; nothing else is set

  std::vector<FittedParameter> parameters;  // in the order of FitOptions::free
  PinchParameters fitted;                   // the setup with the fitted values stored
  double shift = 0;                         // us, the fitted shift, or the fixed one
  double gain = 1, offset = 0;              // the fitted or fixed comparison (offset in A)
  // n x n, row by row, in the parameters' units; NaN where not determined (never
  // infinite)
  std::vector<double> covariance;

  size_t points = 0;          // trace points in the window
  double rms = 0;             // A
  double rmsShare = 0;        // rms over the measured peak current
  size_t pointsAfterEnd = 0;  // window points after a stop other than "CUR < 0"
  bool shortCircuit = false;  // FitOptions::shortCircuit: no run, so no stop (code 0)
  bool runnable = false;      // the fitted setup can be run; else refusal says why
  std::string refusal;
  int stopCode = 0;  // of the fitted setup's run
  std::string stopReason;
  double stopTime = 0;   // us, trace time of the run's last step
  bool reached = false;  // runnable, no point after the end, rmsShare <= kReachedRmsShare

  CurrentFeatures measured, model;  // see FindCurrentFeatures; the measured dip is measuredDip's
  // The pinch of the measured current (dip_finder.h), found on the trace from the
  // window's start to its end, so that a window that ends before the pinch still has it.
  PinchDip measuredDip;
  double modelPinchTime = std::numeric_limits<double>::quiet_NaN();  // us, trace time
  PinchFit pinch;
  ResidualTests residualTests;  // of the residuals at the window's points
  ErrorBars errorBars;          // what the uncertainties rest on
  // One for each parameter: the linearisation's check (fit_uncertainty.h), why its
  // profile interval was computed (kNone where it was not), and the interval.
  std::vector<LinearCheck> linearChecks;
  std::vector<ProfileReason> profileReasons;
  std::vector<ProfileInterval> profiles;
  uint64_t profileRuns = 0;  // model runs of the profiles and the check's refits, beyond modelRuns
  StepError stepError;       // the model's numerical error at the optimum

  uint64_t modelRuns = 0;      // every run of the fit, the Jacobian's included
  int starts = 0;              // descents
  int bestStart = 0;           // the first descent that reached the best minimum
  uint64_t bestStartRuns = 0;  // its model runs
  int samples = 0;             // Halton points of the global phase
  std::vector<FitDescent> descents;
  std::vector<FitMinimum> minima;  // distinct, the best first; the best's descents >= 2
                                   // unless the search could not find a second

  // The window's points: trace times (s), measured current as compared (gain x measured
  // - offset) and model current (A; NaN for no model current) and their difference,
  // compared minus model (A). The measure (rms) is of that difference over the gain, in the
  // measured current's terms, so that a gain below 1 does not shrink the noise.
  std::vector<double> times, measuredCurrents, modelCurrents, residuals;
};

// The slope of the model's current at a point from its runs with a parameter at hi (up)
// and lo (down) about its value x (at: the current there at x): central, one-sided where
// the run on the other side has no current at the point (it ended before it), 0 where
// neither has one. The derivative of the smooth part, never a jump across a stop.
double ModelSlope(double at, double up, double down, double x, double lo, double hi);

// Fits the options' free parameters to the trace. Errors of the options and of what the
// model can use (no free parameter, a name twice, bounds out of order or too far apart,
// a start outside its bounds, a setup or a bound the model cannot run, fewer than
// kMinTracePoints points in the window, a measured peak below kMinPeakCurrent, a best
// setup the model cannot run) are returned in FitResult::error.
FitResult FitCurrentTrace(const CurrentTrace& trace, const FitOptions& options);

// The peak and the dip of a curve at the times (us). The fit finds the measured ones on
// the running mean over 1 % of the window's points to either side, so that the noise
// makes no dip of its own, and the model's on its current as it is.
CurrentFeatures FindCurrentFeatures(const std::vector<double>& timesUs,
                                    const std::vector<double>& currents);

// The mean of values[i - halfWidth .. i + halfWidth] for each i, fewer at the ends, in
// time linear in the values (a sliding sum, compensated so that it does not drift from
// the sum of each window). `interrupted`, when given, is polled every few thousand
// values; true ends the work with an empty result.
std::vector<double> RunningMean(const std::vector<double>& values, size_t halfWidth,
                                const std::function<bool()>& interrupted = {});

// The inverse of the symmetric positive n x n matrix a (row by row), by Gauss-Jordan
// elimination with partial pivoting; false when a pivot is below 1e-12 of the largest
// diagonal element (the matrix is singular for this purpose).
bool InvertMatrix(std::vector<double> a, size_t n, std::vector<double>* inverse);

}  // namespace micropinch
