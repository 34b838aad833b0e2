#pragma once

#include <string>
#include <vector>

#include "studies/current_fit.h"
#include "studies/scope_record.h"

namespace micropinch {

// Where a fit's inputs came from, for its report.
struct FitInputs {
  std::string setupPath;                    // the setup file
  std::vector<std::string> overrides;       // --set NAME=VALUE, in order
  std::string tracePath;                    // empty: the trace came from no file
  size_t tracePoints = 0;                   // in the whole trace
  double windowFromUs = 0, windowToUs = 0;  // the window's ends as given (may be infinite)
  RecordInfo record;  // how the record became the current (a plain trace: nothing done)
};

// The record was more than a plain trace of two columns in amperes: its report and summary
// say how it became the current.
bool RecordShown(const RecordInfo& record);

// A record of dI/dt (TraceKind::kDerivative) against the fit: at the window's points
// (FitResult::times), the measured dI/dt as compared (the record's, its baseline taken off,
// times the gain) and the fitted model current's (central differences over the window's
// points, one-sided at its ends; NaN where the model has no current on a side), both A/s;
// their largest magnitudes and the RMS of measured minus fitted where the model's is a
// number. Empty (all 0) for a record of the current.
struct DerivativeComparison {
  std::vector<double> times;             // s
  std::vector<double> measured, fitted;  // A/s
  double measuredPeak = 0, fittedPeak = 0, rms = 0;
};
DerivativeComparison CompareDerivatives(const RecordInfo& record, const FitResult& result);
// What a layer above the fit adds to its report and summary (what the fit says about the
// plasma, inference/): members appended to the report's object after the fit's own, each
// a key and its value as JSON text, and lines appended to the summary.
struct FitReportExtras {
  std::vector<std::pair<std::string, std::string>> members;
  std::string summary;  // whole lines, each with its line end
};

// The JSON report of a fit, ending in a line end:
//   program, version, setup, overrides, trace {file (null: from no file), points,
//   window_us [from, to] (null for an open end), points_in_window},
//   free: [{name, unit, start, lower, upper, value, uncertainty (1 sigma, null when not
//   determined), at_bound}],
//   fixed_shift_us (only when the shift is not free and not 0: the --shift it was fixed at),
//   correlation (n x n, null where not determined),
//   rms_A, rms_relative_to_peak, reached,
//   measured and fitted: {peak_current_A, peak_time_us, dip_time_us (null: no dip),
//   dip_current_A},
//   stop {code, reason, time_us (trace time)}, points_after_model_end, runnable, refusal,
//   model_runs, starts, best_start, best_start_runs;
//   short_circuit: true for a short-circuit shot (absent otherwise; its stop is code 0,
//   reason "", time_us null); beyond_setup_file: [{name, unit, value}] of the fitted
//   setup's extension items that are not 0 (R0), which no setup file holds (absent when
//   there are none);
//   measured_dip: {time_us, current_A, depth_A, depth_relative_to_peak, rise_A, noise_A,
//   threshold_A} or null; fitted_pinch_time_us (not for a short circuit); pinch
//   {measured_us, model_us, sigma_us, noise_A, residual_A, window_to_us} (only with
//   --pinch);
//   residual_tests {runs, expected_runs, runs_z, runs_z_limit, structured, longest_run
//   {sign, from_us, to_us, points} or null, lag1_autocorrelation, autocorrelation_time};
//   error_bars {statistical, noise_A, noise_from ("residuals", "--sigma", "baseline", or
//   "didt_baseline_walk": the covariance of an integrated dI/dt record), reduced_chi_square,
//   effective_points, inflation}; linear_check [{name, chi_square_rise_below,
//   chi_square_rise_above, outside_bounds, points_after_stop, misses}] (the parameters
//   checked, fit_uncertainty.h); profile_intervals_68 [{name, lower, upper, lower_open,
//   upper_open, refits, reason}] (only where a profile was computed) and profile_model_runs
//   (the profiles' runs and the linearisation check's refits, where there were any);
//   numerical {step_divisor, rms_current_A, largest_current_A, rms_relative_to_peak, stop_time_us,
//   pinch_time_us} (when the finer run was made);
//   fixed_comparison {gain, offset_A} (only when either is set and not free);
//   record (only when RecordShown): {kind "current" or "didt", unit "V" or "A",
//   calibration {given, per_volt (A/V, or A/s per V for dI/dt), implied (the calibration
//   that the fitted or set gain implies, in the given unit), implied_uncertainty},
//   columns [time, value] (from 1), two_blocks, decimal_comma, sorted {moved, merged},
//   preamble [{key, value}], baseline {from_us, to_us, points, mean (in the record's unit),
//   automatic}}, noise_A (the baseline's scatter, the noise of one point; for dI/dt
//   noise_A_per_s), and for dI/dt derivative {measured_peak_A_per_s, fitted_peak_A_per_s,
//   rms_A_per_s, rms_relative_to_peak}: the measured dI/dt (times the gain) against the
//   fitted current's; then the extras' members.
// Doubles are written as the shortest decimals that read back as the same doubles.
std::string FitReportJson(const FitInputs& inputs, const FitResult& result,
                          const FitReportExtras& extras = {});

// The summary for standard output: the parameters with their uncertainties, start and
// bounds, a fixed shift other than 0, the profile intervals, what the uncertainties rest
// on, the RMS, the peaks and dips, the measured pinch and the pinch's residual, the
// residual tests, the run's stop, the model's numerical error (its stop's change also in
// units of the shift's statistical sigma) and the model runs; then the extras' lines.
std::string FitSummaryText(const FitInputs& inputs, const FitResult& result,
                           const FitReportExtras& extras = {});

// One line for each way in which the result falls short (the trace not reached, points
// after the model's end, residuals that are not noise (ResidualWarning), a parameter on
// a bound (for R0 on 0, that it cannot be less), a setup the model cannot run, an
// uncertainty not determined); empty for a clean fit.
std::vector<std::string> FitWarnings(const FitResult& result);

// The lines of the record that go with FitWarnings: for a plain trace whose shape says it
// is more likely a derivative (LooksLikeDerivative), that --trace-kind didt may be meant;
// for a record with a baseline, a RMS above 3 times its noise of one point.
std::vector<std::string> RecordWarnings(const FitInputs& inputs, const FitResult& result);

}  // namespace micropinch
