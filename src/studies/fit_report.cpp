#include "studies/fit_report.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "model/classic_format.h"
#include "params/parameter_items.h"

namespace micropinch {

namespace {

using Json = nlohmann::ordered_json;

Json Number(double v) {
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

Json Features(const CurrentFeatures& f) {
  return Json{{"peak_current_A", f.peakCurrent},
              {"peak_time_us", f.peakTime},
              {"dip_time_us", f.hasDip ? Json(f.dipTime) : Json(nullptr)},
              {"dip_current_A", f.hasDip ? Json(f.dipCurrent) : Json(nullptr)}};
}

std::string Format(const char* format, double v) {
  char text[64];
  FormatClassic(text, sizeof text, format, v);
  return text;
}

std::string G(double v) {
  return Format("%.6g", v);
}

std::string WithUnit(double v, const std::string& unit) {
  return unit.empty() ? G(v) : G(v) + " " + unit;
}

// The shift is fixed (not free) at a value other than 0.
bool FixedShift(const FitResult& r) {
  for (const FittedParameter& p : r.parameters)
    if (!p.free.item) return false;
  return r.shift != 0;
}

std::string Features(const char* what, const CurrentFeatures& f) {
  std::string line =
      std::string(what) + " peak " + G(f.peakCurrent / 1e3) + " kA at " + G(f.peakTime) + " us, ";
  line += f.hasDip ? "dip " + G(f.dipCurrent / 1e3) + " kA at " + G(f.dipTime) + " us"
                   : std::string("no dip");
  return line + "\n";
}

Json DipJson(const PinchDip& d, double peak) {
  if (!d.found) return Json(nullptr);
  return Json{{"time_us", d.time},         {"current_A", d.current},
              {"depth_A", d.depth},        {"depth_relative_to_peak", Number(d.depth / peak)},
              {"rise_A", d.rise},          {"noise_A", d.noise},
              {"threshold_A", d.threshold}};
}

Json ResidualTestsJson(const ResidualTests& t, const FitResult& r) {
  Json longest = nullptr;
  if (t.longestSign != 0 && t.longestTo < r.times.size())
    longest = {{"sign", t.longestSign},
               {"from_us", r.times[t.longestFrom] * 1e6},
               {"to_us", r.times[t.longestTo] * 1e6},
               {"points", t.longestTo - t.longestFrom + 1}};
  return Json{{"runs", t.runs},
              {"expected_runs", Number(t.expectedRuns)},
              {"runs_z", Number(t.runsZ)},
              {"runs_z_limit", kRunsZLimit},
              {"structured", t.structured},
              {"longest_run", longest},
              {"lag1_autocorrelation", Number(t.lag1)},
              {"autocorrelation_time", Number(t.autocorrelationTime)}};
}

// Names the parameters whose profile interval was computed, with their intervals.
Json ProfilesJson(const FitResult& r) {
  Json list = Json::array();
  for (size_t j = 0; j < r.profiles.size() && j < r.parameters.size(); ++j) {
    const ProfileInterval& p = r.profiles[j];
    if (!p.computed) continue;
    list.push_back({{"name", r.parameters[j].free.name},
                    {"lower", Number(p.lower)},
                    {"upper", Number(p.upper)},
                    {"lower_open", p.lowerOpen},
                    {"upper_open", p.upperOpen},
                    {"refits", p.refits}});
  }
  return list;
}

}  // namespace

std::string FitReportJson(const FitInputs& inputs, const FitResult& r,
                          const FitReportExtras& extras) {
  const size_t n = r.parameters.size();
  Json free = Json::array();
  for (const FittedParameter& p : r.parameters) {
    free.push_back({{"name", p.free.name},
                    {"unit", p.free.Unit()},
                    {"start", p.free.start},
                    {"lower", p.free.lower},
                    {"upper", p.free.upper},
                    {"value", p.value},
                    {"uncertainty", Number(p.uncertainty)},
                    {"at_bound", p.atBound}});
  }
  Json correlation = Json::array();
  for (size_t a = 0; a < n; ++a) {
    Json row = Json::array();
    for (size_t b = 0; b < n; ++b) {
      const double c = r.covariance[a * n + b];
      row.push_back(Number(c / std::sqrt(r.covariance[a * n + a] * r.covariance[b * n + b])));
    }
    correlation.push_back(row);
  }
  Json report;
  report["program"] = "micropinch";
  report["version"] = MICROPINCH_VERSION;
  report["setup"] = inputs.setupPath;
  report["overrides"] = inputs.overrides;
  report["trace"] = {{"file", inputs.tracePath.empty() ? Json(nullptr) : Json(inputs.tracePath)},
                     {"points", inputs.tracePoints},
                     {"window_us", {Number(inputs.windowFromUs), Number(inputs.windowToUs)}},
                     {"points_in_window", r.points}};
  report["free"] = free;
  if (FixedShift(r)) report["fixed_shift_us"] = r.shift;
  report["correlation"] = correlation;
  report["rms_A"] = Number(r.rms);
  report["rms_relative_to_peak"] = Number(r.rmsShare);
  report["reached"] = r.reached;
  report["measured"] = Features(r.measured);
  report["fitted"] = Features(r.model);
  report["stop"] = {
      {"code", r.stopCode},
      {"reason", r.stopReason},
      {"time_us", r.runnable && !r.shortCircuit ? Number(r.stopTime) : Json(nullptr)}};
  report["points_after_model_end"] = r.pointsAfterEnd;
  report["runnable"] = r.runnable;
  report["refusal"] = r.refusal;
  report["model_runs"] = r.modelRuns;
  report["starts"] = r.starts;
  report["best_start"] = r.bestStart;
  report["best_start_runs"] = r.bestStartRuns;
  report["samples"] = r.samples;
  // Every descent of the search, where it began and ended, and the distinct minima.
  auto values = [&](const std::vector<double>& v) {
    Json o = Json::object();
    for (size_t j = 0; j < n && j < v.size(); ++j) o[r.parameters[j].free.name] = v[j];
    return o;
  };
  Json descents = Json::array();
  for (const FitDescent& d : r.descents)
    descents.push_back({{"sample", d.sample},
                        {"begin", values(d.begin)},
                        {"end", values(d.end)},
                        {"rms_A", Number(d.rms)},
                        {"runs", d.runs},
                        {"minimum", d.minimum}});
  report["descents"] = descents;
  Json minima = Json::array();
  for (const FitMinimum& mm : r.minima)
    minima.push_back(
        {{"values", values(mm.values)}, {"rms_A", Number(mm.rms)}, {"descents", mm.descents}});
  report["minima"] = minima;
  report["descents_at_best"] = r.minima.empty() ? 0 : r.minima.front().descents;
  // Keys that only a fit with them has, so that the report of any other stays as it was.
  if (r.shortCircuit) report["short_circuit"] = true;
  Json beyond = Json::array();
  for (const ExtensionItem& extension : kExtensionItems) {
    const double value = ItemValue(r.fitted, extension.item);
    if (value != 0)
      beyond.push_back(
          {{"name", extension.item.name}, {"unit", extension.item.unit}, {"value", value}});
  }
  if (!beyond.empty()) report["beyond_setup_file"] = beyond;
  report["measured_dip"] = DipJson(r.measuredDip, r.measured.peakCurrent);
  if (!r.shortCircuit) report["fitted_pinch_time_us"] = Number(r.modelPinchTime);
  if (r.pinch.used)
    report["pinch"] = {{"measured_us", r.pinch.measuredUs},
                       {"model_us", Number(r.pinch.modelUs)},
                       {"sigma_us", r.pinch.sigmaUs},
                       {"noise_A", r.pinch.noise},
                       {"residual_A", Number(r.pinch.residual)},
                       {"window_to_us", Number(r.pinch.windowToUs)}};
  report["residual_tests"] = ResidualTestsJson(r.residualTests, r);
  const ErrorBars& e = r.errorBars;
  report["error_bars"] = {{"statistical", true},
                          {"noise_A", Number(e.noise)},
                          {"noise_from", e.noiseSource},
                          {"reduced_chi_square", Number(e.reducedChiSquare)},
                          {"effective_points", Number(e.effectivePoints)},
                          {"inflation", Number(e.inflation)}};
  const Json profiles = ProfilesJson(r);
  if (!profiles.empty()) {
    report["profile_intervals_68"] = profiles;
    report["profile_model_runs"] = r.profileRuns;
  }
  if (r.stepError.computed) {
    const StepError& s = r.stepError;
    report["numerical"] = {{"step_divisor", s.divisor},
                           {"rms_current_A", Number(s.rmsCurrent)},
                           {"largest_current_A", Number(s.largestCurrent)},
                           {"rms_relative_to_peak", Number(s.rmsCurrent / r.measured.peakCurrent)},
                           {"stop_time_us", Number(s.stopTime)},
                           {"pinch_time_us", Number(s.pinchTime)}};
  }
  for (const auto& [key, value] : extras.members) report[key] = Json::parse(value);
  return report.dump(2) + "\n";
}

std::string FitSummaryText(const FitInputs& inputs, const FitResult& r,
                           const FitReportExtras& extras) {
  std::string text = "fit of " + (inputs.tracePath.empty() ? "the trace" : inputs.tracePath) +
                     ": " + std::to_string(r.points) + " points from " + G(r.times.front() * 1e6) +
                     " to " + G(r.times.back() * 1e6) + " us, " +
                     std::to_string(r.parameters.size()) + " free, " + std::to_string(r.starts) +
                     " descents from " + std::to_string(r.samples + 1) + " points (" +
                     std::to_string(r.minima.empty() ? 0 : r.minima.front().descents) +
                     " reached the best minimum), " + std::to_string(r.modelRuns) + " model runs\n";
  if (r.shortCircuit)
    text += "a short-circuit shot: the bank's damped sine of C, U, L and R0, no plasma\n";
  size_t width = 0;
  for (const FittedParameter& p : r.parameters) width = std::max(width, p.free.name.size());
  for (const FittedParameter& p : r.parameters) {
    const std::string unit = p.free.Unit();
    std::string line =
        "  " + p.free.name + std::string(width - p.free.name.size(), ' ') + " = " + G(p.value);
    line += std::isnan(p.uncertainty) ? " +- (not determined)" : " +- " + G(p.uncertainty);
    if (!unit.empty()) line += " " + unit;
    line += "   (start " + G(p.free.start) + ", bounds " + G(p.free.lower) + " .. " +
            WithUnit(p.free.upper, unit) + (p.atBound ? ", on a bound" : "") + ")";
    text += line + "\n";
  }
  if (FixedShift(r)) text += "  shift fixed at " + G(r.shift) + " us (--shift)\n";
  for (size_t j = 0; j < r.profiles.size() && j < r.parameters.size(); ++j) {
    const ProfileInterval& p = r.profiles[j];
    if (!p.computed) continue;
    const FittedParameter& f = r.parameters[j];
    text += "  " + f.free.name + ": profile 68 % interval " + (p.lowerOpen ? "(bound) " : "") +
            G(p.lower) + " .. " + G(p.upper) + (p.upperOpen ? " (bound)" : "") +
            (f.free.Unit().empty() ? "" : " " + f.free.Unit()) + "\n";
  }
  const ErrorBars& e = r.errorBars;
  if (std::isfinite(e.noise)) {
    text += "the uncertainties are statistical: a noise of " + G(e.noise) + " A a point (" +
            (e.noiseSource == "residuals" ? std::string("from the residuals") : e.noiseSource) +
            ")";
    if (std::isfinite(e.reducedChiSquare))
      text += ", reduced chi-square " + Format("%.3g", e.reducedChiSquare);
    text += ", " + Format("%.0f", e.effectivePoints) + " independent points of " +
            std::to_string(r.points) + " (sigmas x " + Format("%.3g", e.inflation) + ")\n";
  }
  text +=
      "RMS " + G(r.rms) + " A, " + Format("%.3g", r.rmsShare * 100) + " % of the measured peak\n";
  text += Features("measured", r.measured);
  text += Features("fitted  ", r.model);
  if (r.measuredDip.found)
    text += "the pinch: the measured current dips " + G(r.measuredDip.depth / 1e3) + " kA (" +
            Format("%.3g", 100 * r.measuredDip.depth / r.measured.peakCurrent) +
            " % of the peak) to " + G(r.measuredDip.time) + " us and rises " +
            G(r.measuredDip.rise / 1e3) + " kA again\n";
  if (r.pinch.used)
    text += "pinch time: measured " + G(r.pinch.measuredUs) +
            " us, the fitted run's least radius " + G(r.pinch.modelUs) +
            " us (weighed as a point with sigma_t " + G(r.pinch.sigmaUs) + " us)\n";
  const ResidualTests& t = r.residualTests;
  if (std::isfinite(t.runsZ))
    text += "residuals: " + std::to_string(t.runs) + " runs of one sign where " +
            Format("%.0f", t.expectedRuns) + " are expected (z = " + Format("%.3g", t.runsZ) +
            "), lag-1 autocorrelation " + Format("%.3g", t.lag1) + "\n";
  if (r.runnable && r.shortCircuit) {
    text += "the short circuit's current has no stop: it covers the whole window\n";
  } else if (r.runnable) {
    text += "the fitted run stops at " + G(r.stopTime) + " us: " + r.stopReason + "\n";
  } else {
    text += "the model cannot run the fitted setup: " + r.refusal + "\n";
  }
  if (r.stepError.computed) {
    const StepError& s = r.stepError;
    text += "the model's numerical error (its step against one " + std::to_string(s.divisor) +
            " times finer): current RMS " + G(s.rmsCurrent) + " A (" +
            Format("%.3g", 100 * s.rmsCurrent / r.measured.peakCurrent) +
            " % of the peak), at most " + G(s.largestCurrent) + " A; stop time " +
            Format("%+.3g", s.stopTime) + " us";
    // Against the statistical sigma of the shift, which the stop's time sets.
    for (const FittedParameter& p : r.parameters)
      if (!p.free.item && p.uncertainty > 0 && std::isfinite(s.stopTime))
        text += " (" + Format("%.2g", std::abs(s.stopTime) / p.uncertainty) +
                " times the shift's statistical sigma)";
    text += "\n";
  }
  return text + extras.summary;
}

std::vector<std::string> FitWarnings(const FitResult& r) {
  std::vector<std::string> lines;
  if (!r.runnable) {
    lines.push_back("the model could not run any setup that the fit tried: " + r.refusal);
    return lines;
  }
  if (!r.reached && r.rmsShare > kReachedRmsShare) {
    lines.push_back("the fit does not reach the trace: the RMS is " +
                    Format("%.3g", r.rmsShare * 100) + " % of the measured peak (more than " +
                    Format("%.3g", kReachedRmsShare * 100) + " %); the best result follows");
  }
  if (r.pointsAfterEnd > 0) {
    lines.push_back(std::to_string(r.pointsAfterEnd) +
                    " of the window's points lie after the "
                    "fitted run stopped (" +
                    r.stopReason + " at " + G(r.stopTime) +
                    " us) and count as misses by their whole current; a --window that ends "
                    "before the stop fits the part the model covers");
  }
  if (!r.minima.empty() && r.minima.front().descents < 2) {
    auto where = [&](const FitMinimum& m) {
      std::string text;
      for (size_t j = 0; j < r.parameters.size() && j < m.values.size(); ++j)
        text += (j ? ", " : "") + r.parameters[j].free.name + " = " +
                WithUnit(m.values[j], r.parameters[j].free.Unit());
      return text;
    };
    const FitMinimum& best = r.minima.front();
    std::string line = "only one descent of " + std::to_string(r.descents.size()) +
                       " reached the best minimum, RMS " + G(best.rms) + " A at " + where(best);
    if (r.minima.size() > 1) {
      line += "; the next best, RMS " + G(r.minima[1].rms) + " A, lies at " + where(r.minima[1]);
    } else {
      line += ", and no other descent ran to confirm it";
    }
    lines.push_back(line +
                    ": the least RMS may lie elsewhere; more descents (--starts N) look further");
  }
  const std::vector<double> timesUs = [&r] {
    std::vector<double> us(r.times.size());
    for (size_t i = 0; i < us.size(); ++i) us[i] = r.times[i] * 1e6;
    return us;
  }();
  const std::string structure = ResidualWarning(r.residualTests, timesUs);
  if (!structure.empty()) lines.push_back(structure);
  for (const FittedParameter& p : r.parameters) {
    const ExtensionItem* extension = p.free.item ? ExtensionOf(*p.free.item) : nullptr;
    if (p.atBound && extension && p.value <= extension->lowest) {
      // No wider bound lies below: the parameter cannot go lower.
      lines.push_back(p.free.name + " ended on " + WithUnit(p.value, p.free.Unit()) +
                      ", the least it can be: the trace shows no more of it than that");
    } else if (p.atBound) {
      const bool upper = p.value >= p.free.upper;
      lines.push_back(p.free.name + " ended on its " + (upper ? "upper" : "lower") + " bound " +
                      WithUnit(upper ? p.free.upper : p.free.lower, p.free.Unit()) +
                      "; wider bounds (--free " + p.free.name + "=LO:HI) may fit better");
    }
    if (std::isnan(p.uncertainty)) {
      lines.push_back("the uncertainty of " + p.free.name +
                      " is not determined: the residuals do not depend on it in a way that "
                      "the points can tell from the others");
    }
  }
  return lines;
}

}  // namespace micropinch
