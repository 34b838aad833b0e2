#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "studies/current_trace.h"

namespace micropinch {

// A scope's record turned into the discharge current that a fit compares with the model:
// the record as the trace reader reads it (studies/current_trace.h: a current, or volts
// of a current monitor, a Rogowski coil or a B-dot probe), its pre-trigger baseline
// subtracted, its volts times the calibration, and a record of dI/dt integrated.
//
// What the volts mean: a scope's record in volts is taken as the voltage at the probe's
// tip, the coil's or the monitor's output, that is with the probe's attenuation already
// applied, as scopes do when they know the probe (a 10x probe's record shows the tip's
// volts, not a tenth of them). The calibration converts those volts. A preamble that names
// the attenuation is shown beside the calibration so that the user sees what was assumed;
// a scope that did not apply it (its record shows the volts after the probe) needs the
// calibration divided by the attenuation.

// What the record measures.
enum class TraceKind {
  kCurrent,     // the current, or volts proportional to it
  kDerivative,  // dI/dt: volts of a Rogowski coil without integrator or a B-dot probe
};

// A calibration as --calibration gives it: "25mV/kA", "40000A/V", "5e-12Vs/A".
struct Calibration {
  std::string text;  // as given
  double value = 0;  // the number as given
  std::string unit;  // as given, "mV/kA"
  // A per V of the record (kCurrent) or A/s per V (kDerivative).
  double perVolt = 0;
  // The unit is volts per current (V/A, V per A/s): the true current is volts / value,
  // so a gain g on the current means the calibration value / g; else value * g.
  bool voltsPerUnit = false;
};

// Reads a calibration for a record of `kind`: a number and, with or without a blank
// between them, a unit: for a current V/A, mV/A, V/kA, mV/kA (volts per current; also
// Ohm, mOhm) or A/V, kA/V, A/mV, kA/mV; for dI/dt Vs/A (or V*s/A, V/(A/s), H, nH, pH:
// the coil's mutual inductance), V/(kA/us), or A/s/V, kA/us/V. False with *error naming
// what is wrong (a number that is not above 0 and finite, a unit of the other kind).
bool ParseCalibration(std::string_view text, TraceKind kind, Calibration* calibration,
                      std::string* error);

// The calibration that a gain g on the current implies, in the unit it was given in.
double ImpliedCalibration(const Calibration& calibration, double gain);

// --baseline FROM:TO (us on the trace's axis) or "auto".
struct BaselineChoice {
  bool given = false;
  bool automatic = false;
  double fromUs = -std::numeric_limits<double>::infinity();
  double toUs = std::numeric_limits<double>::infinity();
};

// Reads --baseline; false with *error.
bool ParseBaseline(std::string_view text, BaselineChoice* baseline, std::string* error);

// --baseline auto: the stretch of the record before its signal rises out of the noise.
// The first kQuietShare of the points (at least kQuietLeast) are taken as quiet; the rise
// is the first of kRiseRun points in a row that each lie more than kRiseWidths standard
// deviations of the quiet points (or, for a record without noise, 1e-6 of its largest
// departure) from their mean; the baseline is the points before the rise less the last
// fifth of them, which the rise's foot, still within the noise, may reach. The quiet
// points must be flat: a straight line through them may change by at most kFlatWidths of
// their scatter about it over their stretch (a record that starts on its rise, or a
// drifting baseline, is refused).
inline constexpr double kQuietShare = 0.05;
inline constexpr size_t kQuietLeast = 10;
inline constexpr size_t kRiseRun = 3;
inline constexpr double kRiseWidths = 5;
inline constexpr double kFlatWidths = 6;

struct RecordOptions {
  TraceKind kind = TraceKind::kCurrent;
  bool calibrated = false;  // --calibration was given
  Calibration calibration;
  BaselineChoice baseline;  // for kDerivative, automatic unless given
};

// What the conversion did, for the summary and the report.
struct RecordInfo {
  TraceKind kind = TraceKind::kCurrent;
  bool volts = false;  // the record was in volts
  bool calibrated = false;
  Calibration calibration;
  std::vector<std::pair<std::string, std::string>> preamble;  // the scope's keys
  int timeColumn = 1, valueColumn = 2;
  bool twoBlocks = false, decimalComma = false;
  size_t movedPoints = 0, mergedPoints = 0;     // --sort
  bool baseline = false;                        // a baseline was subtracted
  bool automatic = false;                       // found by --baseline auto
  double baselineFromUs = 0, baselineToUs = 0;  // the first and the last point's times
  size_t baselinePoints = 0;
  double baselineMean = 0;  // in the record's unit (V or A)
  // The scatter of the baseline (standard deviation) in A: the noise of one point of the
  // current; for dI/dt in A/s. NaN without a baseline.
  double noise = std::numeric_limits<double>::quiet_NaN();
  // kDerivative: the measured dI/dt (A/s) at the record's times (s), baseline subtracted.
  std::vector<double> derivativeTimes, derivative;
};

// The current of the record `raw` (its `volts` as read), into *current (the trace a fit
// takes: s and A), and what was done into *info. Refused with one line in *error: a record
// in volts without a calibration, a calibration of a record in amperes, dI/dt not in
// volts, a baseline window of fewer than 2 points, an automatic baseline not found (the
// signal rises within the first points), a current that the conversion takes beyond
// what a trace may hold.
bool ConvertRecord(const CurrentTrace& raw, const RecordOptions& options, CurrentTrace* current,
                   RecordInfo* info, std::string* error);

// What a record is without converting it: its kind, layout, preamble and sort counts.
RecordInfo DescribeRecord(const CurrentTrace& raw, const RecordOptions& options);
// A record that ConvertRecord leaves as it is (a current in amperes, no calibration, no
// baseline): the reader's trace is the fit's, without a copy.
bool PlainRecord(const CurrentTrace& raw, const RecordOptions& options);

// The derivative of a curve at its times (central differences; one-sided at the ends;
// NaN where a neighbour is NaN), in the curve's unit per s when the times are in s.
std::vector<double> CurveDerivative(const std::vector<double>& times,
                                    const std::vector<double>& values);

// A plain current trace whose shape says it is more likely a derivative: after its peak
// it goes below -kDerivativeNegativeShare of the peak; or its peak lies in the first
// kDerivativeEarlyPeak of the points and it ends below half the peak (dI/dt is largest
// just after the switch, where a current rises for a quarter period); or it ends within
// kDerivativeReturnShare of zero, its peak well before (the shape of dI/dt through the
// pinch). `currents` at the window's points.
inline constexpr double kDerivativeNegativeShare = 0.2;
inline constexpr double kDerivativeEarlyPeak = 1.0 / 3;
inline constexpr double kDerivativeReturnShare = 0.1;
bool LooksLikeDerivative(const std::vector<double>& currents);

}  // namespace micropinch
