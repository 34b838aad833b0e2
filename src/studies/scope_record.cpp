/*
 * Turns a scope's record into a current in amperes and judges whether a trace has the shape of a
 * derivative. The two parsers turn option text into a calibration and a baseline choice, which the
 * caller puts into the record options. The conversion then refuses contradictory options,
 * subtracts the baseline in the record's own unit, scales to SI, integrates if the record is
 * dI/dt, and checks each resulting current. The parsers and the conversion fill their outputs only
 * on success and otherwise leave one line in *error.
 */
#include "studies/scope_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/classic_format.h"
#include "params/parameter_overrides.h"

namespace micropinch {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string G(double v) {
  return ClassicText("%.6g", v);
}

// A unit of a calibration: its text, its kind, and the factor from the unit to SI
// (V/A, A/V, V/(A/s) = H, A/s/V).
struct CalibrationUnit {
  // Compared exactly, including case, with all that follows the number, so a text may stand in the
  // table only once.
  const char* text;
  TraceKind kind;
  // For volts per current this scales the volts per ampere, before the reciprocal is taken: mV/kA
  // is 1e-3 / 1e3 = 1e-6 V/A. Otherwise it scales the amperes per volt: kA/mV is 1e3 / 1e-3 = 1e6
  // A/V.
  double factor;
  bool voltsPerUnit;
};

// Error messages list the units in this order, and a test expects those of a current to begin with
// V/A, mV/A.
constexpr CalibrationUnit kCalibrationUnits[] = {
    {"V/A", TraceKind::kCurrent, 1, true},
    {"mV/A", TraceKind::kCurrent, 1e-3, true},
    {"V/kA", TraceKind::kCurrent, 1e-3, true},
    {"mV/kA", TraceKind::kCurrent, 1e-6, true},
    {"Ohm", TraceKind::kCurrent, 1, true},
    {"mOhm", TraceKind::kCurrent, 1e-3, true},
    {"A/V", TraceKind::kCurrent, 1, false},
    {"kA/V", TraceKind::kCurrent, 1e3, false},
    {"A/mV", TraceKind::kCurrent, 1e3, false},
    {"kA/mV", TraceKind::kCurrent, 1e6, false},
    {"Vs/A", TraceKind::kDerivative, 1, true},
    {"V*s/A", TraceKind::kDerivative, 1, true},
    {"V/(A/s)", TraceKind::kDerivative, 1, true},
    {"V/(kA/us)", TraceKind::kDerivative, 1e-9, true},
    {"H", TraceKind::kDerivative, 1, true},
    {"nH", TraceKind::kDerivative, 1e-9, true},
    {"pH", TraceKind::kDerivative, 1e-12, true},
    {"A/s/V", TraceKind::kDerivative, 1, false},
    {"kA/us/V", TraceKind::kDerivative, 1e9, false},
};

std::string UnitsOf(TraceKind kind) {
  std::string units;
  for (const CalibrationUnit& u : kCalibrationUnits) {
    if (u.kind != kind) continue;
    if (!units.empty()) units += ", ";
    units += u.text;
  }
  return units;
}

// The range is half open and must hold at least one point, or the division is 0 / 0.
double Mean(const std::vector<double>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += v[i];
  return sum / static_cast<double>(to - from);
}

// The sample standard deviation of v[from, to) about `mean`.
double Scatter(const std::vector<double>& v, size_t from, size_t to, double mean) {
  // One point has no scatter, and the divisor below would be 0.
  if (to - from < 2) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += (v[i] - mean) * (v[i] - mean);
  return std::sqrt(sum / static_cast<double>(to - from - 1));
}

// The points [0, *end) before the record's rise (--baseline auto); false with *error.
bool FindQuietStart(const std::vector<double>& values, size_t* end, std::string* error) {
  // 5% of the points but at least 10: a record of 400 points takes 20, and one of 100 takes 10.
  // With 10 points or fewer nothing would be left to rise.
  const size_t n = values.size();
  const size_t quiet =
      std::max(kQuietLeast, static_cast<size_t>(kQuietShare * static_cast<double>(n)));
  if (quiet >= n) {
    *error = "--baseline auto: the record has too few points for a quiet stretch before its rise";
    return false;
  }
  const double mean = Mean(values, 0, quiet);
  // The quiet points must be flat: the change of a straight line through them, over their
  // stretch, within kFlatWidths of their scatter about it.
  double sxx = 0, sxy = 0;
  // Measuring x from the middle makes its sum 0, so the fitted line passes through the mean there
  // and the slope is simply sxy / sxx. With 10 points the middle is 4.5.
  const double middle = static_cast<double>(quiet - 1) / 2;
  for (size_t i = 0; i < quiet; ++i) {
    const double x = static_cast<double>(i) - middle;
    sxx += x * x;
    sxy += x * (values[i] - mean);
  }
  const double slope = sxy / sxx;
  double residual = 0;
  for (size_t i = 0; i < quiet; ++i) {
    const double r = values[i] - mean - slope * (static_cast<double>(i) - middle);
    residual += r * r;
  }
  // Two degrees of freedom are spent on the mean and the slope, hence quiet - 2.
  const double aboutLine = std::sqrt(residual / static_cast<double>(quiet - 2));
  const double change = std::abs(slope) * static_cast<double>(quiet - 1);
  // With a scatter of 0.001 V about the line, a change of up to 0.006 V passes. A constant stretch
  // passes with 0 on both sides, while a ramp without scatter is refused.
  if (change > kFlatWidths * aboutLine && change > 0) {
    *error = "--baseline auto: the first " + std::to_string(quiet) +
             " points are not flat (they change by " + G(change) + ", " +
             G(aboutLine > 0 ? change / aboutLine : 0) +
             " times their scatter): the record has no quiet stretch before its rise; give "
             "--baseline FROM:TO";
    return false;
  }
  double largest = 0;
  for (double v : values) largest = std::max(largest, std::abs(v - mean));
  // A scatter of 0.001 V gives a width of 0.005 V. The floor keeps the width above 0 for a
  // noiseless record, where otherwise the tiniest departure would count as the rise.
  const double width = std::max(kRiseWidths * Scatter(values, 0, quiet, mean), 1e-6 * largest);
  // rise == n stands for "not found" and also keeps the loop going.
  size_t rise = n, run = 0;
  for (size_t i = 0; i < n && rise == n; ++i) {
    // Departures to either side count, so a negative signal is found too. One point back within
    // the width restarts the run, which keeps a lone spike from passing as the rise.
    run = std::abs(values[i] - mean) > width ? run + 1 : 0;
    // The run is complete at its last point, so this steps back to its first: i = 102 gives rise =
    // 100.
    if (run == kRiseRun) rise = i + 1 - kRiseRun;
  }
  // Integer division: a rise at 100 keeps 80 points. A rise at 12 keeps 10, the least allowed, and
  // one at 11 keeps 9 and is refused.
  const size_t kept = rise - rise / 5;
  if (rise == n || kept < kQuietLeast) {
    *error = rise == n
                 ? "--baseline auto: the record never rises out of the noise of its first " +
                       std::to_string(quiet) + " points"
                 : "--baseline auto: the signal rises at point " + std::to_string(rise + 1) +
                       ", too early for a pre-trigger baseline of " + std::to_string(kQuietLeast) +
                       " points; give --baseline FROM:TO or record a pre-trigger stretch";
    return false;
  }
  *end = kept;
  return true;
}

}  // namespace

bool ParseCalibration(std::string_view text, TraceKind kind, Calibration* calibration,
                      std::string* error) {
  const std::string where = "--calibration " + std::string(text) + ": ";
  double value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The unit is whatever from_chars left unread: "2e11A/s/V" splits into 2e11 and "A/s/V".
  std::string_view unit(ptr, static_cast<size_t>(end - ptr));
  while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
  // from_chars also accepts "nan" and "inf". Writing the test as !(value > 0) catches NaN, and
  // isfinite catches infinity.
  if (ec != std::errc() || !(value > 0) || !std::isfinite(value)) {
    *error = where + "give a number above 0 and its unit, for example " +
             (kind == TraceKind::kCurrent ? "25mV/kA" : "5e-12Vs/A");
    return false;
  }
  for (const CalibrationUnit& u : kCalibrationUnits) {
    if (unit != u.text) continue;
    // A known unit of the other kind gets its own message, since the likely mistake is the trace
    // kind rather than the spelling.
    if (u.kind != kind) {
      *error = where + std::string(u.text) +
               (kind == TraceKind::kCurrent
                    ? " calibrates a record of dI/dt: give --trace-kind didt, or a unit of "
                      "a current's calibration: "
                    : " calibrates a record of the current; a record of dI/dt (--trace-kind "
                      "didt) takes ") +
               UnitsOf(kind);
      return false;
    }
    Calibration c;
    c.text = std::string(text);
    c.value = value;
    c.unit = u.text;
    c.voltsPerUnit = u.voltsPerUnit;
    // 25mV/kA is 25 * 1e-6 = 2.5e-5 V/A, so 40000 A per V; 40kA/V is 40 * 1e3, the same 40000.
    c.perVolt = u.voltsPerUnit ? 1 / (value * u.factor) : value * u.factor;
    // A finite number can still overflow here: 1e308kA/V would become 1e311.
    if (!std::isfinite(c.perVolt) || !(c.perVolt > 0)) {
      *error = where + "the calibration is out of the range of a double once in SI units";
      return false;
    }
    *calibration = c;
    return true;
  }
  *error = where +
           (unit.empty() ? std::string("no unit")
                         : "the unit " + std::string(unit) + " is not one the fit knows") +
           "; give one of " + UnitsOf(kind);
  return false;
}

// Works on the number as given rather than on perVolt, so the result stays in the user's unit. A
// gain of 1.25 turns 25 mV/kA into 20 and 40 kA/V into 50.
double ImpliedCalibration(const Calibration& c, double gain) {
  return c.voltsPerUnit ? c.value / gain : c.value * gain;
}

bool ParseBaseline(std::string_view text, BaselineChoice* baseline, std::string* error) {
  BaselineChoice b;
  b.given = true;
  if (text == "auto") {
    b.automatic = true;
    *baseline = b;
    return true;
  }
  const size_t colon = text.find(':');
  bool fine = colon != std::string_view::npos;
  if (fine) {
    const std::string_view from = text.substr(0, colon), to = text.substr(colon + 1);
    // An end left out keeps its infinite default, so ":0.5" means everything up to 0.5 us. The
    // strict comparison refuses "5:1" as well as "1:1".
    fine = (from.empty() || ParseDecimal(from, &b.fromUs)) &&
           (to.empty() || ParseDecimal(to, &b.toUs)) && b.fromUs < b.toUs;
  }
  if (!fine) {
    *error = "--baseline " + std::string(text) +
             ": give FROM:TO in us on the trace's axis (an end may be left out), or auto";
    return false;
  }
  *baseline = b;
  return true;
}

// The baseline fields and the noise keep their defaults here; ConvertRecord starts from this
// result and fills them in.
RecordInfo DescribeRecord(const CurrentTrace& raw, const RecordOptions& o) {
  RecordInfo r;
  r.kind = o.kind;
  r.volts = raw.volts;
  r.calibrated = o.calibrated;
  r.calibration = o.calibration;
  r.preamble = raw.preamble;
  r.timeColumn = raw.timeColumn;
  r.valueColumn = raw.valueColumn;
  r.twoBlocks = raw.twoBlocks;
  r.decimalComma = raw.decimalComma;
  r.movedPoints = raw.movedPoints;
  r.mergedPoints = raw.mergedPoints;
  return r;
}

// These conditions mirror the steps of ConvertRecord that can change a value. A new step there
// needs its condition here, or records that need it would skip the conversion.
bool PlainRecord(const CurrentTrace& raw, const RecordOptions& o) {
  return !raw.volts && !o.calibrated && !o.baseline.given && o.kind == TraceKind::kCurrent;
}

bool ConvertRecord(const CurrentTrace& raw, const RecordOptions& o, CurrentTrace* current,
                   RecordInfo* info, std::string* error) {
  RecordInfo r = DescribeRecord(raw, o);
  if (raw.volts && !o.calibrated) {
    *error = "the trace is a record in volts (its units say V): give --calibration, for example " +
             std::string(o.kind == TraceKind::kCurrent ? "--calibration 25mV/kA"
                                                       : "--calibration 5e-12Vs/A") +
             ", so that it becomes a current";
    return false;
  }
  // Past this check a record is in volts exactly when it is calibrated, so the scales below can
  // depend on raw.volts alone.
  if (!raw.volts && o.calibrated) {
    *error = "--calibration " + o.calibration.text +
             ": the trace is in amperes already (its units say so); a calibration converts a "
             "record in volts (V or mV)";
    return false;
  }
  if (o.kind == TraceKind::kDerivative && !raw.volts) {
    *error =
        "--trace-kind didt: the record of dI/dt needs to be in volts (V or mV) with "
        "--calibration in V per A/s (the coil's mutual inductance, 5e-12Vs/A)";
    return false;
  }
  const size_t n = raw.times.size();
  std::vector<double> values = raw.currents;  // in the record's unit
  // dI/dt gets a baseline even when none is asked for, because integration turns a constant offset
  // into a ramp. An offset of 1 mV at 5e-12 Vs/A is 2e8 A/s, which adds 400 A over 2 us.
  const BaselineChoice baseline = o.kind == TraceKind::kDerivative && !o.baseline.given
                                      ? BaselineChoice{true, true}
                                      : o.baseline;
  if (baseline.given) {
    size_t from = 0, to = 0;
    if (baseline.automatic) {
      if (!FindQuietStart(values, &to, error)) return false;
    } else {
      // Both scans rely on ascending times and include points that lie exactly on an end. For
      // points 0.01 us apart, the window 0.001:0.005 gives from = to = 1 and is refused as empty.
      from = 0;
      while (from < n && raw.times[from] * 1e6 < baseline.fromUs) ++from;
      to = from;
      while (to < n && !(raw.times[to] * 1e6 > baseline.toUs)) ++to;
      if (to - from < 2) {
        *error = "--baseline " + G(baseline.fromUs) + ":" + G(baseline.toUs) +
                 ": the stretch holds " + std::to_string(to - from) +
                 (to - from == 1 ? " point" : " points") + " of the trace, which runs from " +
                 G(raw.times.front() * 1e6) + " to " + G(raw.times.back() * 1e6) +
                 " us; a baseline needs at least 2";
        return false;
      }
    }
    r.baseline = true;
    r.automatic = baseline.automatic;
    r.baselinePoints = to - from;
    r.baselineFromUs = raw.times[from] * 1e6;
    r.baselineToUs = raw.times[to - 1] * 1e6;
    r.baselineMean = Mean(values, from, to);
    const double scale = raw.volts ? o.calibration.perVolt : 1.0;
    // The mean stays in the record's unit but the noise is scaled: 0.001 V at 40000 A/V is 40 A.
    r.noise = Scatter(values, from, to, r.baselineMean) * scale;
    // Subtracted from the whole record, and before scaling, because the mean is in the same unit
    // as these values.
    for (double& v : values) v -= r.baselineMean;
  }
  CurrentTrace out;
  out.times = raw.times;
  out.lines = raw.lines;
  out.currents.resize(n);
  const double scale = raw.volts ? o.calibration.perVolt : 1.0;
  if (o.kind == TraceKind::kCurrent) {
    for (size_t i = 0; i < n; ++i) out.currents[i] = values[i] * scale;
  } else {
    r.derivativeTimes = raw.times;
    r.derivative.resize(n);
    for (size_t i = 0; i < n; ++i) r.derivative[i] = values[i] * scale;
    // Trapezoids from the first point, where the current is 0 (before the bank's switch).
    double sum = 0;
    // Index 0 exists, since dI/dt has passed through a baseline of at least 2 points.
    out.currents[0] = 0;
    for (size_t i = 1; i < n; ++i) {
      // Uses the actual step between points, so uneven times are fine. Rates of 0 and 1e11 A/s
      // taken 1 ns apart add 50 A.
      sum += 0.5 * (r.derivative[i] + r.derivative[i - 1]) * (raw.times[i] - raw.times[i - 1]);
      out.currents[i] = sum;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    // Checked on the final values, since scaling and integration can carry a current past the
    // limit even when the record's own numbers were acceptable. An empty text means no problem.
    const std::string problem = TraceCurrentProblem(out.currents[i]);
    if (!problem.empty()) {
      *error =
          "the current at line " + std::to_string(out.lines[i]) + ", once converted, " + problem;
      return false;
    }
  }
  *current = std::move(out);
  *info = std::move(r);
  return true;
}

std::vector<double> CurveDerivative(const std::vector<double>& t, const std::vector<double>& v) {
  const size_t n = t.size();
  std::vector<double> d(n, kNaN);
  if (n < 2) return d;
  for (size_t i = 0; i < n; ++i) {
    // At the ends the missing neighbour is replaced by the point itself. Times 0, 1, 3 with values
    // 0, 1, 9 give 1, 3 and 4. An inner point's own value is not used, so a NaN there spoils its
    // neighbours' results and not its own.
    const size_t a = i == 0 ? 0 : i - 1, b = i + 1 == n ? i : i + 1;
    d[i] = (v[b] - v[a]) / (t[b] - t[a]);
  }
  return d;
}

bool LooksLikeDerivative(const std::vector<double>& c) {
  const size_t n = c.size();
  // Too few points to judge a shape, so no hint is given.
  if (n < kQuietLeast) return false;
  size_t peak = 0;
  for (size_t i = 1; i < n; ++i)
    if (c[i] > c[peak]) peak = i;
  const double top = c[peak];
  // The shares below are fractions of the peak and mean nothing unless it is positive.
  if (!(top > 0)) return false;
  double least = top;
  // Starts at the peak, so an undershoot before it does not count. With a peak of 100 kA, a later
  // value below -20 kA decides for a derivative.
  for (size_t i = peak; i < n; ++i) least = std::min(least, c[i]);
  if (least < -kDerivativeNegativeShare * top) return true;
  // The peak early and the end below half of it: dI/dt, which is largest just after the
  // switch, where a current rises for a quarter period.
  if (static_cast<double>(peak) < kDerivativeEarlyPeak * static_cast<double>(n) &&
      c[n - 1] < 0.5 * top)
    return true;
  // Back to zero at the end, the peak well before it: the pinch's dI/dt, not its current.
  const size_t tail = std::max<size_t>(1, n / 20);
  // With 200 points the tail is 10, and a peak at index 180 or later is too close to the end to
  // tell a return to zero from a record that stops near its maximum.
  if (peak + 2 * tail >= n) return false;
  // Averaging the tail keeps one noisy last point from deciding.
  return std::abs(Mean(c, n - tail, n)) < kDerivativeReturnShare * top;
}

}  // namespace micropinch
