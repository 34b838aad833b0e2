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

}  // namespace

std::string FitReportJson(const FitInputs& inputs, const FitResult& r) {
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
  return report.dump(2) + "\n";
}

std::string FitSummaryText(const FitInputs& inputs, const FitResult& r) {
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
  text +=
      "RMS " + G(r.rms) + " A, " + Format("%.3g", r.rmsShare * 100) + " % of the measured peak\n";
  text += Features("measured", r.measured);
  text += Features("fitted  ", r.model);
  if (r.runnable && r.shortCircuit) {
    text += "the short circuit's current has no stop: it covers the whole window\n";
  } else if (r.runnable) {
    text += "the fitted run stops at " + G(r.stopTime) + " us: " + r.stopReason + "\n";
  } else {
    text += "the model cannot run the fitted setup: " + r.refusal + "\n";
  }
  return text;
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
