/*
 * Turns a finished fit into a JSON report, a plain-text summary and two lists of warnings. The
 * report and the summary read the same result and record and share the helpers that decide which
 * parts apply and how the derivative compares, so the two agree on them. The functions only read
 * their arguments and keep no state, so they can be called in any order. Parts that apply to some
 * fits only are added under conditions, and the caller's extra members and text go at the end.
 */
#include "studies/fit_report.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "model/classic_format.h"
#include "params/parameter_items.h"
#include "studies/report_json.h"

namespace micropinch {

namespace {

using Json = nlohmann::ordered_json;

// Stands for a figure that does not exist, such as the sigma of a gain that was not free, and is
// passed on through Number.
constexpr double kNaNValue = std::numeric_limits<double>::quiet_NaN();

using report_json::Features;
using report_json::Format;
using report_json::G;
using report_json::Number;

// A parameter without a unit gets no trailing space, so a comma or bracket can follow directly.
std::string WithUnit(double v, const std::string& unit) {
  return unit.empty() ? G(v) : G(v) + " " + unit;
}

// The shift is fixed (not free) at a value other than 0.
bool FixedShift(const FitResult& r) {
  // A free shift gives false whatever value it ended on, because it is then listed with the fitted
  // parameters.
  for (const FittedParameter& p : r.parameters)
    if (p.free.IsShift()) return false;
  return r.shift != 0;
}

// The gain or the offset is set (not free) to a value other than 1 and 0.
bool FixedComparison(const FitResult& r) {
  // One of the two being free is enough for false, even if the other is held at a set value.
  for (const FittedParameter& p : r.parameters)
    if (p.free.IsGain() || p.free.IsOffset()) return false;
  return r.gain != 1 || r.offset != 0;
}

// The pointer leads into r.parameters and is valid only as long as that vector is unchanged. Null
// means that the gain was not free and therefore has no sigma.
const FittedParameter* FreeGain(const FitResult& r) {
  for (const FittedParameter& p : r.parameters)
    if (p.free.IsGain()) return &p;
  return nullptr;
}

std::string KindName(TraceKind kind) {
  return kind == TraceKind::kDerivative ? "didt" : "current";
}

// The text counterpart of the one-argument Features taken from report_json; the number of
// arguments decides which one is called. Currents come in amperes and are printed in kA, while the
// times are already in microseconds.
std::string Features(const char* what, const CurrentFeatures& f) {
  std::string line =
      std::string(what) + " peak " + G(f.peakCurrent / 1e3) + " kA at " + G(f.peakTime) + " us, ";
  line += f.hasDip ? "dip " + G(f.dipCurrent / 1e3) + " kA at " + G(f.dipTime) + " us"
                   : std::string("no dip");
  return line + "\n";
}

// A dip that was not found becomes null, so the key stays in the report. The peak serves only for
// the relative depth, a quotient that goes through Number because the peak may be 0.
Json DipJson(const PinchDip& d, double peak) {
  if (!d.found) return Json(nullptr);
  return Json{{"time_us", d.time},         {"current_A", d.current},
              {"depth_A", d.depth},        {"depth_relative_to_peak", Number(d.depth / peak)},
              {"rise_A", d.rise},          {"noise_A", d.noise},
              {"threshold_A", d.threshold}};
}

Json ResidualTestsJson(const ResidualTests& t, const FitResult& r) {
  Json longest = nullptr;
  // A sign of 0 means that there is no longest run, and the index test guards the look-ups in
  // r.times; either way null is kept. Both ends belong to the run, so indices 10 to 14 count as 5
  // points.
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
  // Profiles and parameters correspond by index. The loop ends with the shorter list, and a list
  // of reasons that is shorter still yields an empty reason instead of a read past its end.
  for (size_t j = 0; j < r.profiles.size() && j < r.parameters.size(); ++j) {
    const ProfileInterval& p = r.profiles[j];
    if (!p.computed) continue;
    list.push_back(
        {{"name", r.parameters[j].free.name},
         {"lower", Number(p.lower)},
         {"upper", Number(p.upper)},
         {"lower_open", p.lowerOpen},
         {"upper_open", p.upperOpen},
         {"refits", p.refits},
         {"reason", j < r.profileReasons.size() ? ProfileReasonName(r.profileReasons[j]) : ""}});
  }
  return list;
}

// The linearisation's check of each parameter whose check was made.
Json LinearChecksJson(const FitResult& r) {
  Json list = Json::array();
  for (size_t j = 0; j < r.linearChecks.size() && j < r.parameters.size(); ++j) {
    const LinearCheck& c = r.linearChecks[j];
    // A NaN rise below marks a check that was not made, except when the step went outside the
    // bounds: that is a finding of its own and is listed.
    if (std::isnan(c.below) && !c.outside) continue;
    list.push_back({{"name", r.parameters[j].free.name},
                    {"chi_square_rise_below", Number(c.below)},
                    {"chi_square_rise_above", Number(c.above)},
                    {"outside_bounds", c.outside},
                    {"points_after_stop", c.misses},
                    {"misses", c.Misses()}});
  }
  return list;
}

// Why a parameter's profile was computed, for the summary's line of it.
std::string ProfileWhy(const FitResult& r, size_t j) {
  // A missing reason counts as kNone and gives an empty text, so the caller can append the result
  // without a test.
  const ProfileReason reason =
      j < r.profileReasons.size() ? r.profileReasons[j] : ProfileReason::kNone;
  switch (reason) {
    case ProfileReason::kUndetermined:
      return " (the linear sigma is not determined)";
    case ProfileReason::kBound:
      return " (one sigma reaches beyond a bound)";
    case ProfileReason::kCorrelation:
      return " (a correlation beyond 0.99)";
    // This case and kCurvature quote the rises of the linear check, so r.linearChecks must have an
    // entry j whenever a profile carries one of these two reasons.
    case ProfileReason::kStop: {
      const LinearCheck& c = r.linearChecks[j];
      return " (one sigma to either side along the covariance raises chi^2 by " + G(c.below) +
             " and " + G(c.above) +
             ", not 1, refitted where the straight step moves the run's stop before points of "
             "the window)";
    }
    case ProfileReason::kCurvature: {
      const LinearCheck& c = r.linearChecks[j];
      return " (one sigma to either side along the covariance raises chi^2 by " + G(c.below) +
             " and " + G(c.above) + ", not 1: the measure is not the quadratic)";
    }
    case ProfileReason::kAsked:
    case ProfileReason::kNone:
      break;
  }
  return "";
}

}  // namespace

// Sets the measured derivative, multiplied by the gain, against the slope of the model's current
// at the fit's points. For a record that is not a derivative the comparison comes back empty, and
// callers test the kind before they print it.
DerivativeComparison CompareDerivatives(const RecordInfo& record, const FitResult& r) {
  DerivativeComparison d;
  if (record.kind != TraceKind::kDerivative) return d;
  const std::vector<double> model = CurveDerivative(r.times, r.modelCurrents);
  // Both time lists must ascend: k only moves forward, so one pass pairs each fitted time with the
  // first record time not before it. With record times 0, 1, 2, 3 and fitted times 2, 3, k stops
  // at 2 and then at 3.
  size_t k = 0;
  double sum = 0;
  size_t counted = 0;
  for (size_t i = 0; i < r.times.size(); ++i) {
    while (k < record.derivativeTimes.size() && record.derivativeTimes[k] < r.times[i]) ++k;
    // The record has ended, and as the times ascend no later point can have a partner either.
    if (k == record.derivativeTimes.size()) break;
    // The gain brings the record to the scale on which the model was compared. The offset does not
    // appear because a constant has no slope.
    const double measured = r.gain * record.derivative[k];
    d.times.push_back(r.times[i]);
    d.measured.push_back(measured);
    d.fitted.push_back(model[i]);
    d.measuredPeak = std::max(d.measuredPeak, std::abs(measured));
    // Points without a finite model slope stay in the lists and in the measured peak, but one NaN
    // in the sum would spoil the whole RMS, so they are left out of it.
    if (std::isfinite(model[i])) {
      d.fittedPeak = std::max(d.fittedPeak, std::abs(model[i]));
      sum += (measured - model[i]) * (measured - model[i]);
      ++counted;
    }
  }
  // With no point counted the RMS is 0, which then means that nothing was compared, not that the
  // agreement is perfect.
  d.rms = counted > 0 ? std::sqrt(sum / static_cast<double>(counted)) : 0;
  return d;
}

// False only for the plain case: a current in amperes, time in column 1 and value in column 2,
// with nothing converted, sorted, merged or subtracted. Such a fit gets no record part in either
// the report or the summary. A new property of RecordInfo that readers should see needs a term
// here.
bool RecordShown(const RecordInfo& record) {
  return record.kind != TraceKind::kCurrent || record.volts || record.calibrated ||
         record.twoBlocks || record.decimalComma || record.baseline || !record.preamble.empty() ||
         record.movedPoints > 0 || record.mergedPoints > 0 || record.timeColumn != 1 ||
         record.valueColumn != 2;
}

// Json is the ordered kind, so keys appear in the file in the order in which they are assigned
// here; moving a statement moves its key in the report.
std::string FitReportJson(const FitInputs& inputs, const FitResult& r,
                          const FitReportExtras& extras) {
  const size_t n = r.parameters.size();
  Json free = Json::array();
  for (const FittedParameter& p : r.parameters) {
    free.push_back(report_json::Parameter(p));
  }
  Json correlation = Json::array();
  for (size_t a = 0; a < n; ++a) {
    Json row = Json::array();
    for (size_t b = 0; b < n; ++b) {
      // The covariance is stored row by row as n x n values. Variances of 4 and 9 with a
      // covariance of 3 give 3 / sqrt(36) = 0.5. A variance of 0 or NaN makes the quotient
      // undefined, which is why it goes through Number.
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
  // A short circuit has no stop and a setup that cannot run never reaches one, so both get null as
  // the time, while the code and reason are written in any case.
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
    // Values are keyed by parameter name in the order of r.parameters; a shorter vector simply
    // leaves out the last names.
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
                        {"minimum", d.minimum},
                        {"at_wall", d.wall}});
  report["descents"] = descents;
  Json minima = Json::array();
  for (const FitMinimum& mm : r.minima)
    minima.push_back(
        {{"values", values(mm.values)}, {"rms_A", Number(mm.rms)}, {"descents", mm.descents}});
  report["minima"] = minima;
  // The first minimum is taken as the best one, here as in the summary and the warnings, so
  // r.minima must come sorted with the least RMS in front.
  report["descents_at_best"] = r.minima.empty() ? 0 : r.minima.front().descents;
  // Keys that only a fit with them has, so that the report of any other stays as it was.
  if (r.shortCircuit) report["short_circuit"] = true;
  Json beyond = Json::array();
  for (const ExtensionItem& extension : kExtensionItems) {
    // The value is read from the fitted setup, so an extension shows up whether it was free or
    // merely set. Zero counts as not in use, and if all are zero the key is left out.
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
  // When the noise was integrated from a derivative's baseline, that origin replaces the noise
  // source in the report.
  report["error_bars"] = {{"statistical", true},
                          {"noise_A", Number(e.noise)},
                          {"noise_from", e.integratedWalk ? "didt_baseline_walk" : e.noiseSource},
                          {"reduced_chi_square", Number(e.reducedChiSquare)},
                          {"effective_points", Number(e.effectivePoints)},
                          {"inflation", Number(e.inflation)}};
  const Json checks = LinearChecksJson(r);
  if (!checks.empty()) report["linear_check"] = checks;
  const Json profiles = ProfilesJson(r);
  if (!profiles.empty()) report["profile_intervals_68"] = profiles;
  // Runs may have been spent without any interval coming out of them, so their number is written
  // in that case too.
  if (!profiles.empty() || r.profileRuns > 0) report["profile_model_runs"] = r.profileRuns;
  if (r.stepError.computed) {
    const StepError& s = r.stepError;
    report["numerical"] = {{"step_divisor", s.divisor},
                           {"rms_current_A", Number(s.rmsCurrent)},
                           {"largest_current_A", Number(s.largestCurrent)},
                           {"rms_relative_to_peak", Number(s.rmsCurrent / r.measured.peakCurrent)},
                           {"stop_time_us", Number(s.stopTime)},
                           {"pinch_time_us", Number(s.pinchTime)}};
  }
  if (FixedComparison(r)) report["fixed_comparison"] = {{"gain", r.gain}, {"offset_A", r.offset}};
  const RecordInfo& record = inputs.record;
  if (RecordShown(record)) {
    Json rec;
    rec["kind"] = KindName(record.kind);
    rec["unit"] = record.volts ? "V" : "A";
    if (record.calibrated) {
      // The gain's sigma exists only if the gain was free. With an implied calibration of 50, a
      // gain of 1.25 and a sigma of 0.025, the sigma of the calibration is 50 / 1.25 x 0.025 = 1.
      // The quotient is the slope's size whether the calibration grows in proportion to the gain
      // or to its inverse.
      const FittedParameter* gain = FreeGain(r);
      const double implied = ImpliedCalibration(record.calibration, r.gain);
      // The implied calibration's sigma from the gain's: |d implied / d gain| sigma.
      const double sigma = gain ? std::abs(implied / r.gain) * gain->uncertainty : kNaNValue;
      rec["calibration"] = {{"given", record.calibration.text},
                            {"per_volt", record.calibration.perVolt},
                            {"implied", implied},
                            {"implied_unit", record.calibration.unit},
                            {"implied_uncertainty", Number(sigma)}};
    }
    rec["columns"] = {record.timeColumn, record.valueColumn};
    rec["two_blocks"] = record.twoBlocks;
    rec["decimal_comma"] = record.decimalComma;
    rec["sorted"] = {{"moved", record.movedPoints}, {"merged", record.mergedPoints}};
    // A list of key and value pairs instead of an object, which keeps the order of the preamble
    // and any key that occurs twice.
    Json preamble = Json::array();
    for (const auto& [key, value] : record.preamble)
      preamble.push_back({{"key", key}, {"value", value}});
    rec["preamble"] = preamble;
    if (record.baseline) {
      rec["baseline"] = {{"from_us", record.baselineFromUs},
                         {"to_us", record.baselineToUs},
                         {"points", record.baselinePoints},
                         {"mean", record.baselineMean},
                         {"automatic", record.automatic}};
    } else {
      // Null says that the record is described but had no baseline; without a record part the key
      // is missing altogether.
      rec["baseline"] = nullptr;
    }
    report["record"] = rec;
    // The noise stands at the top level of the report, not inside the record, and its key carries
    // the unit, since a derivative's noise is in A/s.
    if (record.baseline)
      report[record.kind == TraceKind::kDerivative ? "noise_A_per_s" : "noise_A"] =
          Number(record.noise);
    if (record.kind == TraceKind::kDerivative) {
      const DerivativeComparison d = CompareDerivatives(record, r);
      report["derivative"] = {{"measured_peak_A_per_s", d.measuredPeak},
                              {"fitted_peak_A_per_s", d.fittedPeak},
                              {"rms_A_per_s", d.rms},
                              {"rms_relative_to_peak",
                               Number(d.measuredPeak > 0 ? d.rms / d.measuredPeak : kNaNValue)}};
    }
  }
  // Each extra value must be valid JSON text, or parse throws. A key that already exists has its
  // value replaced where it stands, and a new one is added at the end.
  for (const auto& [key, value] : extras.members) report[key] = Json::parse(value);
  // dump throws on strings that are not valid UTF-8, which concerns the paths and the preamble's
  // text above all.
  return report.dump(2) + "\n";
}

std::string FitSummaryText(const FitInputs& inputs, const FitResult& r,
                           const FitReportExtras& extras) {
  // The first and last times are read without a test, so the fit must hold at least one point.
  // Times are kept in seconds and printed in microseconds.
  std::string text = "fit of " + (inputs.tracePath.empty() ? "the trace" : inputs.tracePath) +
                     ": " + std::to_string(r.points) + " points from " + G(r.times.front() * 1e6) +
                     " to " + G(r.times.back() * 1e6) + " us, " +
                     std::to_string(r.parameters.size()) + " free, " + std::to_string(r.starts) +
                     " descents from " + std::to_string(r.samples + 1) + " points (" +
                     std::to_string(r.minima.empty() ? 0 : r.minima.front().descents) +
                     " reached the best minimum), " + std::to_string(r.modelRuns) + " model runs\n";
  if (r.shortCircuit)
    text += "a short-circuit shot: the bank's damped sine of C, U, L and R0, no plasma\n";
  const RecordInfo& record = inputs.record;
  if (RecordShown(record)) {
    std::string line = "the record: ";
    line += record.kind == TraceKind::kDerivative ? "dI/dt" : "the current";
    line += record.volts ? " in volts" : " in amperes";
    line += ", time and value in columns " + std::to_string(record.timeColumn) + " and " +
            std::to_string(record.valueColumn);
    if (record.twoBlocks) line += " (a scope's preamble in columns 1 to 3 beside them)";
    if (record.decimalComma) line += ", decimal commas";
    if (record.calibrated)
      line += ", calibration " + record.calibration.text + " (" + G(record.calibration.perVolt) +
              (record.kind == TraceKind::kDerivative ? " A/s per V)" : " A per V)");
    text += line + "\n";
    if (!record.preamble.empty()) {
      line = "the scope's preamble:";
      bool attenuation = false;
      for (size_t i = 0; i < record.preamble.size(); ++i) {
        line += std::string(i == 0 ? " " : "; ") + record.preamble[i].first + " " +
                record.preamble[i].second;
        // The key is lowered in a copy, by plain ASCII arithmetic that does not depend on the
        // locale, so \"Probe Atten\" matches while the line above shows it as written. One
        // matching key is enough for the note on the probe.
        std::string key = record.preamble[i].first;
        for (char& c : key)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        attenuation = attenuation || key.find("atten") != std::string::npos ||
                      key.find("probe") != std::string::npos;
      }
      text += line + "\n";
      // The note concerns the conversion from volts, so a record in amperes does not get it even
      // if its preamble names a probe.
      if (attenuation && record.volts)
        text +=
            "  the volts are taken as at the probe's tip, the scope having applied the probe's "
            "attenuation; the calibration converts them as they are\n";
    }
    if (record.movedPoints > 0 || record.mergedPoints > 0)
      text += "sorted by time (--sort): " + std::to_string(record.movedPoints) +
              (record.movedPoints == 1 ? " point" : " points") + " moved, " +
              std::to_string(record.mergedPoints) + " merged into a point at an equal time\n";
    if (record.baseline) {
      const char* unit = record.volts ? " V" : " A";
      text += "baseline " + G(record.baselineFromUs) + " to " + G(record.baselineToUs) + " us (" +
              (record.automatic ? "--baseline auto, " : "") +
              std::to_string(record.baselinePoints) + " points): its mean " +
              G(record.baselineMean) + unit + " subtracted; noise of one point " + G(record.noise) +
              (record.kind == TraceKind::kDerivative ? " A/s" : " A") + "\n";
    }
    if (record.kind == TraceKind::kDerivative)
      text += "dI/dt integrated by trapezoids from the first point, where the current is 0\n";
  }
  // The longest name has to be known before the first line is built, because each name is padded
  // to it to align the equals signs: beside \"shift\", a name of one letter gets four spaces.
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
    // An open side means that the interval ran into the parameter's bound, so the mark goes next
    // to that end: before the lower value or after the upper one.
    text += "  " + f.free.name + ": profile 68 % interval " + (p.lowerOpen ? "(bound) " : "") +
            G(p.lower) + " .. " + G(p.upper) + (p.upperOpen ? " (bound)" : "") +
            (f.free.Unit().empty() ? "" : " " + f.free.Unit()) + ProfileWhy(r, j) + "\n";
  }
  const ErrorBars& e = r.errorBars;
  // Three cases: noise integrated from a derivative's baseline, a finite noise with its source, or
  // neither, in which case nothing is said of where the uncertainties come from.
  if (e.integratedWalk) {
    text += "the uncertainties are statistical: the dI/dt record's baseline noise of " +
            G(record.noise) +
            " A/s a point, integrated to the current as a random walk (and the baseline mean's "
            "own uncertainty)\n";
  } else if (std::isfinite(e.noise)) {
    // The option's name is printed bare because it is no part of the data; any other source reads
    // as \"from the\" and its name.
    text += "the uncertainties are statistical: a noise of " + G(e.noise) + " A a point (" +
            (e.noiseSource == "--sigma" ? e.noiseSource : "from the " + e.noiseSource) + ")";
    if (std::isfinite(e.reducedChiSquare))
      text += ", reduced chi-square " + Format("%.3g", e.reducedChiSquare);
    text += ", " + Format("%.0f", e.effectivePoints) + " independent points of " +
            std::to_string(r.points) + " (sigmas x " + Format("%.3g", e.inflation) + ")\n";
  }
  if (FixedComparison(r))
    text += "  gain fixed at " + G(r.gain) + ", offset at " + G(r.offset) + " A (--set)\n";
  // Printed if the gain was fitted or set to something other than 1. A sigma follows only for a
  // fitted gain whose uncertainty was determined.
  if (record.calibrated && (FreeGain(r) || r.gain != 1)) {
    const FittedParameter* gain = FreeGain(r);
    const double implied = ImpliedCalibration(record.calibration, r.gain);
    text += "  the calibration that the gain implies: " + G(implied);
    if (gain && !std::isnan(gain->uncertainty))
      text += " +- " + G(std::abs(implied / r.gain) * gain->uncertainty);
    text += " " + record.calibration.unit + " (given " + record.calibration.text + ")\n";
  }
  text +=
      "RMS " + G(r.rms) + " A, " + Format("%.3g", r.rmsShare * 100) + " % of the measured peak\n";
  text += Features("measured", r.measured);
  // With a gain of 1.1, an offset of 2000 A and a measured peak of 100 kA, the line shows 1.1 x
  // 100 - 2 = 108 kA, the figure to hold against the fitted peak below.
  if (r.gain != 1 || r.offset != 0) {
    // The measured features are the record's own; the model meets the comparison.
    text += "compared peak " + G((r.gain * r.measured.peakCurrent - r.offset) / 1e3) +
            " kA (gain x measured - offset)\n";
  }
  // The two spaces bring the word to the length of \"measured\", so that both lines align.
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
  // The z value is not finite when the runs could not be tested, and the whole line is then
  // dropped.
  if (std::isfinite(t.runsZ))
    text += "residuals: " + std::to_string(t.runs) + " runs of one sign where " +
            Format("%.0f", t.expectedRuns) + " are expected (z = " + Format("%.3g", t.runsZ) +
            "), lag-1 autocorrelation " + Format("%.3g", t.lag1) + "\n";
  if (record.kind == TraceKind::kDerivative) {
    // The comparison is computed anew with the same inputs as for the report, so the figures
    // agree. One kA/us is 1e9 A/s: a peak of 2.5e12 A/s prints as 2500 kA/us. Without a measured
    // peak the share is printed as 0 to avoid a division by zero.
    const DerivativeComparison d = CompareDerivatives(record, r);
    text += "dI/dt: measured peak " + G(d.measuredPeak / 1e9) + " kA/us, fitted " +
            G(d.fittedPeak / 1e9) + " kA/us; RMS of measured minus fitted " + G(d.rms / 1e9) +
            " kA/us, " + Format("%.3g", d.measuredPeak > 0 ? d.rms / d.measuredPeak * 100 : 0) +
            " % of the measured peak\n";
  }
  // The short circuit has to be tested before the general runnable case, which would otherwise
  // print a stop time and a reason that it does not have.
  if (r.runnable && r.shortCircuit) {
    text += "the short circuit's current has no stop: it covers the whole window\n";
  } else if (r.runnable) {
    text += "the fitted run stops at " + G(r.stopTime) + " us: " + r.stopReason + "\n";
  } else {
    text += "the model cannot run the fitted setup: " + r.refusal + "\n";
  }
  if (r.stepError.computed) {
    // The stop time is a difference between two runs and is printed with its sign. A difference of
    // -0.002 us against a shift sigma of 0.01 us adds \"0.2 times\" to the line; without a free
    // shift of positive sigma that part is missing.
    const StepError& s = r.stepError;
    text += "the model's numerical error (its step against one " + std::to_string(s.divisor) +
            " times finer): current RMS " + G(s.rmsCurrent) + " A (" +
            Format("%.3g", 100 * s.rmsCurrent / r.measured.peakCurrent) +
            " % of the peak), at most " + G(s.largestCurrent) + " A; stop time " +
            Format("%+.3g", s.stopTime) + " us";
    // Against the statistical sigma of the shift, which the stop's time sets.
    for (const FittedParameter& p : r.parameters)
      if (p.free.IsShift() && p.uncertainty > 0 && std::isfinite(s.stopTime))
        text += " (" + Format("%.2g", std::abs(s.stopTime) / p.uncertainty) +
                " times the shift's statistical sigma)";
    text += "\n";
  }
  // The extra text is appended as it is and has to bring its own line breaks.
  return text + extras.summary;
}

std::vector<std::string> FitWarnings(const FitResult& r) {
  std::vector<std::string> lines;
  // Without a run there is no fitted curve to judge, so the refusal is the only warning and the
  // checks below are skipped.
  if (!r.runnable) {
    lines.push_back("the model could not run any setup that the fit tried: " + r.refusal);
    return lines;
  }
  // Both conditions are needed: a fit marked as reached gets no warning however large its RMS
  // share is.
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
  // A best minimum found by two or more descents counts as confirmed. With fewer, the warning
  // names where it lies and what the search found besides.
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
    // The minima are distinct, so the second one is a different place, and its RMS shows how close
    // the rival is.
    if (r.minima.size() > 1) {
      line += "; the next best, RMS " + G(r.minima[1].rms) + " A, lies at " + where(r.minima[1]);
    } else {
      line += ", and no other descent ran to confirm it";
    }
    // All descents are counted here, not just those that led to the best minimum.
    const auto walls = std::count_if(r.descents.begin(), r.descents.end(),
                                     [](const FitDescent& d) { return d.wall; });
    if (walls > 0)
      line += "; " + std::to_string(walls) + (walls == 1 ? " descent" : " descents") +
              " stopped against the wall where the run's stop meets a point of the window, "
              "which turns into a miss beyond it";
    lines.push_back(line +
                    ": the least RMS may lie elsewhere; more descents (--starts N) look further");
  }
  // The lambda is called on the spot so that the vector can be const; the times are converted
  // because the warning speaks in microseconds.
  const std::vector<double> timesUs = [&r] {
    std::vector<double> us(r.times.size());
    for (size_t i = 0; i < us.size(); ++i) us[i] = r.times[i] * 1e6;
    return us;
  }();
  // An empty text means that the residuals give no cause for a warning.
  const std::string structure = ResidualWarning(r.residualTests, timesUs);
  if (!structure.empty()) lines.push_back(structure);
  for (const FittedParameter& p : r.parameters) {
    // The item pointer can be null, and such a parameter has no extension and falls through to the
    // ordinary bound warning.
    const ExtensionItem* extension = p.free.item ? ExtensionOf(*p.free.item) : nullptr;
    if (p.atBound && extension && p.value <= extension->lowest) {
      // No wider bound lies below: the parameter cannot go lower.
      lines.push_back(p.free.name + " ended on " + WithUnit(p.value, p.free.Unit()) +
                      ", the least it can be: the trace shows no more of it than that");
    } else if (p.atBound) {
      // atBound does not say which bound was met, so the value decides: with bounds of 0.1 to 0.5,
      // a value of 0.5 is on the upper one and anything less is taken as the lower.
      const bool upper = p.value >= p.free.upper;
      lines.push_back(p.free.name + " ended on its " + (upper ? "upper" : "lower") + " bound " +
                      WithUnit(upper ? p.free.upper : p.free.lower, p.free.Unit()) +
                      "; wider bounds (--free " + p.free.name + "=LO:HI) may fit better");
    }
    // Independent of the bound test, so one parameter can give both warnings.
    if (std::isnan(p.uncertainty)) {
      lines.push_back("the uncertainty of " + p.free.name +
                      " is not determined: the residuals do not depend on it in a way that "
                      "the points can tell from the others");
    }
  }
  return lines;
}

std::vector<std::string> RecordWarnings(const FitInputs& inputs, const FitResult& r) {
  std::vector<std::string> lines;
  const RecordInfo& record = inputs.record;
  // FitWarnings already reports the refusal, and without a run the comparisons below have no
  // meaning.
  if (!r.runnable) return lines;
  // A short circuit is left out because its damped sine swings below zero by nature, which is the
  // very sign looked for here.
  if (record.kind == TraceKind::kCurrent && !r.shortCircuit &&
      LooksLikeDerivative(r.measuredCurrents)) {
    lines.push_back(
        "the trace looks more like a derivative than a current (after its peak it falls below "
        "zero or back to it): if it is a record of dI/dt (a Rogowski coil without integrator, a "
        "B-dot probe), try --trace-kind didt with --calibration in V per A/s");
  }
  // The RMS is in amperes, so only a current's noise can be compared with it, and noise > 0 also
  // guards the division. A noise of 200 A sets the limit at 600 A: an RMS of 900 A is reported as
  // 4.5 times the noise.
  if (record.baseline && record.kind == TraceKind::kCurrent && record.noise > 0 &&
      r.rms > 3 * record.noise) {
    lines.push_back("the RMS " + G(r.rms) + " A is " + Format("%.3g", r.rms / record.noise) +
                    " times the noise of one point (" + G(record.noise) +
                    " A, the baseline's scatter): the model misses the trace by more than its "
                    "noise, and the uncertainties, taken from the residuals, count the misses "
                    "as noise");
  }
  return lines;
}

}  // namespace micropinch
