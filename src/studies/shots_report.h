#pragma once

#include <string>
#include <vector>

#include "studies/current_fit.h"
#include "studies/fit_report.h"
#include "studies/shot_set.h"

namespace micropinch {

// Where a shot's inputs came from: its fit's (the trace, its window, --set and its own
// overrides after them) and its own overrides alone, as given after its trace.
struct ShotInputs {
  FitInputs fit;
  std::vector<std::string> overrides;
};

// The JSON report of shots fitted together, ending in a line end:
//   program, version, setup, overrides (the common --set), shared: [{name, unit, start
//   (the median of the shots' own fits), lower, upper, value, uncertainty, at_bound}],
//   shots: [{trace {file, points, window_us, points_in_window}, overrides (its own),
//   weight_A, weight_from, free: [{name, unit, shared, start, lower, upper, value,
//   uncertainty, at_bound}], fixed_shift_us (as the single fit's), rms_A,
//   rms_relative_to_peak, reached, measured, fitted, stop {code, reason, time_us},
//   points_after_model_end, pinch (with --pinch), residual_tests, error_bars, alone
//   {free: [{name, value, uncertainty}], rms_A, model_runs}, warnings: [line]}],
//   joint {parameters: [{name, shot (from 1; null for a shared one), value,
//   uncertainty}], correlation (N x N, null where not determined), points, chi_square,
//   start_chi_square, degrees_of_freedom, reduced_chi_square, rms_A, evaluations},
//   model_runs, model_runs_alone, model_runs_joint, model_runs_uncertainties.
// Doubles are written as the shortest decimals that read back as the same doubles.
std::string ShotsReportJson(const std::string& setupPath, const std::vector<std::string>& overrides,
                            const std::vector<ShotInputs>& inputs, const ShotSetResult& result);

// The summary for standard output: what ran, the shared parameters with their sigmas,
// the joint chi-square, and a table of the shots (each one's own parameters with their
// sigmas, RMS, share of the peak, stop, warnings).
std::string ShotsSummaryText(const std::vector<ShotInputs>& inputs, const ShotSetResult& result);

// A row of the shots' table: a shot and its fit (alone with --each, or its part of the
// joint fit).
struct ShotRow {
  std::string trace;
  std::vector<std::string> overrides;
  const FitResult* result = nullptr;
  size_t warnings = 0;
};

// The table of shots as CSV (RFC 4180: a field with a comma, a quote or a line end in
// double quotes), one header line and one line a shot:
//   trace, overrides (as given, comma-separated), NAME_UNIT and NAME_sigma_UNIT for
//   each free parameter in order (NAME and NAME_sigma for a pure number), rms_A,
//   rms_share_of_peak, reached (true/false), stop_code, stop_reason, warnings.
// The numbers are the shortest decimals that read back as the same doubles; an
// undetermined one is empty. The rows' parameters must have the same names in order.
std::string ShotsTableCsv(const std::vector<ShotRow>& rows);

}  // namespace micropinch
