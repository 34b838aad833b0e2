/*
 * Turns finished shot fits into text in three forms: a JSON report, a summary to read and a CSV
 * table. The first two take the joint result with a list of inputs matched to its shots by index,
 * while the CSV takes rows that point to fits held by the caller. Sharing is decided by parameter
 * name, which sorts the values into shared ones and each shot's own. The summary rounds its
 * numbers, whereas the CSV writes shortest exact decimals and leaves undetermined ones empty. No
 * state is kept between calls, so the three can be called in any order.
 */
#include "studies/shots_report.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "console/number_format.h"
#include "model/classic_format.h"
#include "studies/report_json.h"

namespace micropinch {

namespace {

using Json = nlohmann::ordered_json;

using report_json::Features;
using report_json::Format;
using report_json::G;
using report_json::Number;

// A value and its sigma, the sigma to 2 significant digits: "99.93 +- 0.097".
std::string WithSigma(double value, double sigma) {
  // Only the sigma is tested: one that is NaN or infinite shows as a question mark, and the value
  // is still printed, as in "0.333333 +- ?".
  if (!std::isfinite(sigma)) return G(value) + " +- ?";
  return G(value) + " +- " + Format("%.2g", sigma);
}

// The match is by name alone, so a shot's own parameter must not carry the name of a shared one,
// or it would be left out of the summary's table.
bool IsShared(const ShotSetResult& r, const std::string& name) {
  return std::any_of(r.shared.begin(), r.shared.end(),
                     [&](const FittedParameter& p) { return p.free.name == name; });
}

// True when no fitted parameter is a shift and yet the shift is not zero. A shift held at exactly
// 0 gives false, so the report then has no fixed_shift_us.
bool ShiftFixed(const FitResult& r) {
  return std::none_of(r.parameters.begin(), r.parameters.end(),
                      [](const FittedParameter& p) { return p.free.IsShift(); }) &&
         r.shift != 0;
}

std::string Shortest(double v) {
  // NaN and infinity become an empty field, which keeps the column in place.
  if (!std::isfinite(v)) return "";
  // One char more than the longest text, for the closing null.
  char text[kShortestMaxLength + 1];
  FormatShortest(text, sizeof text, v);
  return text;
}

// Fields without a comma, a quote or a line end pass unchanged. Otherwise the field is wrapped in
// quotes and each inner quote doubled: b,"2".csv becomes "b,""2"".csv".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Joined(const std::vector<std::string>& items, const char* between) {
  std::string text;
  // The separator goes before each item but the first, so an empty list gives an empty text and
  // there is none at the end.
  for (size_t i = 0; i < items.size(); ++i) text += (i ? between : "") + items[i];
  return text;
}

// Pads or keeps the text to a column of `width`.
std::string Column(const std::string& text, size_t width) {
  // At least one space follows the text. With a width of 5, "abc" gets 3 spaces and "abcde" gets
  // 1, so both end at 6 characters. The size test comes first because width - text.size() is
  // unsigned and would wrap for a longer text.
  return text.size() >= width ? text + " " : text + std::string(width - text.size() + 1, ' ');
}

}  // namespace

std::string ShotsReportJson(const std::string& setupPath, const std::vector<std::string>& overrides,
                            const std::vector<ShotInputs>& inputs, const ShotSetResult& r) {
  // An ordered_json keeps keys as they are inserted, so the order of the assignments below is the
  // order of the report.
  Json report;
  report["program"] = "micropinch";
  report["version"] = MICROPINCH_VERSION;
  report["setup"] = setupPath;
  report["overrides"] = overrides;
  Json shared = Json::array();
  for (const FittedParameter& p : r.shared) shared.push_back(report_json::Parameter(p));
  report["shared"] = shared;
  Json shots = Json::array();
  // Stops at the shorter of the two lists, since each shot needs the inputs at its own index.
  for (size_t s = 0; s < r.shots.size() && s < inputs.size(); ++s) {
    const ShotFit& shot = r.shots[s];
    const FitResult& f = shot.joint;
    const FitInputs& in = inputs[s].fit;
    Json one;
    // A braced list made up of pairs that start with a string becomes a JSON object; window_us
    // holds two plain numbers and so becomes an array. An empty path is written as null.
    one["trace"] = {{"file", in.tracePath.empty() ? Json(nullptr) : Json(in.tracePath)},
                    {"points", in.tracePoints},
                    {"window_us", {Number(in.windowFromUs), Number(in.windowToUs)}},
                    {"points_in_window", f.points}};
    one["overrides"] = inputs[s].overrides;
    one["weight_A"] = shot.weight;
    one["weight_from"] = shot.weightSource;
    Json free = Json::array();
    for (size_t j = 0; j < f.parameters.size(); ++j) {
      const FittedParameter& p = f.parameters[j];
      // The start reported is that of the shot's own fit, looked up by position, so both fits must
      // list their parameters in the same order. The joint fit's start serves only when the shot's
      // own fit has no parameter at that position.
      const double start =
          j < shot.alone.parameters.size() ? shot.alone.parameters[j].free.start : p.free.start;
      free.push_back({{"name", p.free.name},
                      {"unit", p.free.Unit()},
                      {"shared", IsShared(r, p.free.name)},
                      {"start", start},
                      {"lower", p.free.lower},
                      {"upper", p.free.upper},
                      {"value", p.value},
                      {"uncertainty", Number(p.uncertainty)},
                      {"at_bound", p.atBound}});
    }
    one["free"] = free;
    if (ShiftFixed(f)) one["fixed_shift_us"] = f.shift;
    one["rms_A"] = Number(f.rms);
    one["rms_relative_to_peak"] = Number(f.rmsShare);
    one["reached"] = f.reached;
    one["measured"] = Features(f.measured);
    one["fitted"] = Features(f.model);
    // The stop time means something only if the model ran, hence null when it did not.
    one["stop"] = {{"code", f.stopCode},
                   {"reason", f.stopReason},
                   {"time_us", f.runnable ? Number(f.stopTime) : Json(nullptr)}};
    one["points_after_model_end"] = f.pointsAfterEnd;
    // Without a pinch in the fit the key is left out altogether, not set to null.
    if (f.pinch.used)
      one["pinch"] = {{"measured_us", f.pinch.measuredUs},
                      {"model_us", Number(f.pinch.modelUs)},
                      {"sigma_us", f.pinch.sigmaUs},
                      {"noise_A", f.pinch.noise},
                      {"residual_A", Number(f.pinch.residual)},
                      {"window_to_us", Number(f.pinch.windowToUs)}};
    const ResidualTests& t = f.residualTests;
    one["residual_tests"] = {{"runs", t.runs},
                             {"expected_runs", Number(t.expectedRuns)},
                             {"runs_z", Number(t.runsZ)},
                             {"structured", t.structured},
                             {"lag1_autocorrelation", Number(t.lag1)},
                             {"autocorrelation_time", Number(t.autocorrelationTime)}};
    const ErrorBars& e = f.errorBars;
    one["error_bars"] = {{"noise_A", Number(e.noise)},
                         {"noise_from", e.noiseSource},
                         {"reduced_chi_square", Number(e.reducedChiSquare)},
                         {"effective_points", Number(e.effectivePoints)},
                         {"inflation", Number(e.inflation)}};
    Json alone = Json::array();
    for (const FittedParameter& p : shot.alone.parameters)
      alone.push_back(
          {{"name", p.free.name}, {"value", p.value}, {"uncertainty", Number(p.uncertainty)}});
    one["alone"] = {
        {"free", alone}, {"rms_A", Number(shot.alone.rms)}, {"model_runs", shot.alone.modelRuns}};
    one["warnings"] = FitWarnings(f);
    shots.push_back(one);
  }
  report["shots"] = shots;
  const size_t n = r.parameters.size();
  Json parameters = Json::array();
  // Shots are counted from 0 inside, with a negative index for a shared parameter. The report
  // counts from 1, so index 1 is written as 2 and -1 as null.
  for (const ShotSetResult::Parameter& p : r.parameters)
    parameters.push_back({{"name", p.name},
                          {"shot", p.shot < 0 ? Json(nullptr) : Json(p.shot + 1)},
                          {"value", p.value},
                          {"uncertainty", Number(p.uncertainty)}});
  Json correlation = Json::array();
  // The covariance is one flat array, row after row, with entry (a, b) at a * n + b. If its size
  // is not n * n the loop does not start and the correlation is an empty array.
  for (size_t a = 0; a < n && r.covariance.size() == n * n; ++a) {
    Json row = Json::array();
    // Dividing by the root of the two variances gives 1 on the diagonal. A NaN variance makes its
    // whole row and column NaN, while the other entries keep their values.
    for (size_t b = 0; b < n; ++b)
      row.push_back(Number(r.covariance[a * n + b] /
                           std::sqrt(r.covariance[a * n + a] * r.covariance[b * n + b])));
    correlation.push_back(row);
  }
  // Both counts become doubles before the subtraction, because unsigned ones would wrap with fewer
  // points than parameters. 1000 points and 3 parameters give 997; at 0 or below, the reduced
  // chi-square is passed on as NaN instead of being divided.
  const double dof = static_cast<double>(r.points) - static_cast<double>(n);
  report["joint"] = {
      {"parameters", parameters},
      {"correlation", correlation},
      {"points", r.points},
      {"chi_square", Number(r.chiSquare)},
      {"start_chi_square", Number(r.startChiSquare)},
      {"degrees_of_freedom", dof},
      {"reduced_chi_square",
       Number(dof > 0 ? r.chiSquare / dof : std::numeric_limits<double>::quiet_NaN())},
      {"rms_A", Number(r.rms)},
      {"evaluations", r.descentEvaluations}};
  report["model_runs"] = r.aloneRuns + r.jointRuns + r.uncertaintyRuns;
  report["model_runs_alone"] = r.aloneRuns;
  report["model_runs_joint"] = r.jointRuns;
  report["model_runs_uncertainties"] = r.uncertaintyRuns;
  return report.dump(2) + "\n";
}

// Writes the totals, the shared parameters and the joint chi-square straight into the text, but
// gathers the table in cells first, because a column's width is known only once its last row is.
std::string ShotsSummaryText(const std::vector<ShotInputs>& inputs, const ShotSetResult& r) {
  const size_t n = r.parameters.size();
  std::string text =
      "fit of " + std::to_string(r.shots.size()) + " shots together: " + std::to_string(n) +
      " parameters (" + std::to_string(r.shared.size()) + " shared), " + std::to_string(r.points) +
      " points; each shot alone first (" + std::to_string(r.aloneRuns) +
      " model runs), then one joint descent (" + std::to_string(r.descentEvaluations) +
      " evaluations, " + std::to_string(r.jointRuns) + " model runs), the uncertainties " +
      std::to_string(r.uncertaintyRuns) + " model runs\n";
  text += "shared:\n";
  for (const FittedParameter& p : r.shared) {
    std::string unit;
    if (!p.free.Unit().empty()) unit.append(" ").append(p.free.Unit());
    text += "  " + p.free.name + " = " + WithSigma(p.value, p.uncertainty) + unit + "  (start " +
            G(p.free.start) + ", the shots' median; bounds " + G(p.free.lower) + " .. " +
            G(p.free.upper) + ")" + (p.atBound ? "  ON ITS BOUND" : "") + "\n";
  }
  const double dof = static_cast<double>(r.points) - static_cast<double>(n);
  text += "joint chi-square " + G(r.chiSquare) + " for " + G(dof) +
          " degrees of freedom (each shot's residuals over its own noise of one point; " +
          G(r.chiSquare / dof) + " a degree), RMS " + G(r.rms) + " A\n";
  // The table: the shot, its own parameters, the RMS, its share of the peak, the stop.
  std::vector<std::vector<std::string>> cells;
  // The columns for own parameters are named after the first shot, so the table relies on the
  // shots having the same own parameters in the same order.
  std::vector<std::string> header = {"shot", "trace", "overrides"};
  if (!r.shots.empty())
    for (const FittedParameter& p : r.shots[0].joint.parameters)
      if (!IsShared(r, p.free.name))
        header.push_back(p.free.name + (p.free.Unit().empty() ? "" : " (" + p.free.Unit() + ")"));
  for (const char* h : {"RMS (A)", "% peak", "noise (A)", "stop", "warnings"}) header.push_back(h);
  cells.push_back(header);
  for (size_t s = 0; s < r.shots.size() && s < inputs.size(); ++s) {
    const FitResult& f = r.shots[s].joint;
    std::vector<std::string> row = {
        std::to_string(s + 1), inputs[s].fit.tracePath,
        inputs[s].overrides.empty() ? std::string("-") : Joined(inputs[s].overrides, ",")};
    for (const FittedParameter& p : f.parameters)
      if (!IsShared(r, p.free.name)) row.push_back(WithSigma(p.value, p.uncertainty));
    row.push_back(G(f.rms));
    // The share is a fraction, so 0.0102 is shown as 1.02 under "% peak".
    row.push_back(Format("%.3g", 100 * f.rmsShare));
    row.push_back(G(r.shots[s].weight));
    row.push_back(f.stopReason + " at " + G(f.stopTime) + " us");
    row.push_back(std::to_string(FitWarnings(f).size()));
    cells.push_back(row);
  }
  // The header is the first row of cells, so a title wider than its values sets the width too.
  // Widths count bytes.
  std::vector<size_t> widths(header.size(), 0);
  for (const auto& row : cells)
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], row[c].size());
  for (const auto& row : cells) {
    std::string line = " ";
    // The last cell is not padded, which keeps lines free of trailing spaces.
    for (size_t c = 0; c < row.size(); ++c)
      line += c + 1 < row.size() ? Column(row[c], widths[c]) : row[c];
    text += line + "\n";
  }
  text += "model runs: " + std::to_string(r.aloneRuns + r.jointRuns + r.uncertaintyRuns) + "\n";
  return text;
}

std::string ShotsTableCsv(const std::vector<ShotRow>& rows) {
  std::vector<std::string> header = {"trace", "overrides"};
  // The first row's fit names the parameter columns for the whole table. The unit comes after the
  // sigma mark: L in nH gives L_nH and L_sigma_nH, and a gain without a unit gives gain and
  // gain_sigma.
  if (!rows.empty() && rows[0].result) {
    for (const FittedParameter& p : rows[0].result->parameters) {
      std::string unit;
      if (!p.free.Unit().empty()) unit.append("_").append(p.free.Unit());
      header.push_back(p.free.name + unit);
      header.push_back(p.free.name + "_sigma" + unit);
    }
  }
  for (const char* h :
       {"rms_A", "rms_share_of_peak", "reached", "stop_code", "stop_reason", "warnings"})
    header.push_back(h);
  std::string text = Joined(header, ",") + "\n";
  for (const ShotRow& row : rows) {
    // A row without a fit gets no line at all.
    if (!row.result) continue;
    const FitResult& f = *row.result;
    // The overrides are joined before they are quoted, so P=2.5 and U=28 stay in one field,
    // "P=2.5,U=28".
    std::vector<std::string> fields = {CsvField(row.trace), CsvField(Joined(row.overrides, ","))};
    for (const FittedParameter& p : f.parameters) {
      fields.push_back(Shortest(p.value));
      fields.push_back(Shortest(p.uncertainty));
    }
    fields.push_back(Shortest(f.rms));
    fields.push_back(Shortest(f.rmsShare));
    fields.push_back(f.reached ? "true" : "false");
    fields.push_back(std::to_string(f.stopCode));
    fields.push_back(CsvField(f.stopReason));
    fields.push_back(std::to_string(row.warnings));
    text += Joined(fields, ",") + "\n";
  }
  return text;
}

}  // namespace micropinch
