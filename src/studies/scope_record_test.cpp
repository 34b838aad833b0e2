#include "studies/scope_record.h"

#include <gtest/gtest.h>

#include <cmath>

#include "studies/fit_report.h"

namespace micropinch {

namespace {

TEST(ScopeRecord, Calibrations) {
  struct Case {
    const char* text;
    TraceKind kind;
    double perVolt;  // A/V or A/s per V
    bool voltsPerUnit;
  };
  const Case cases[] = {
      {"25mV/kA", TraceKind::kCurrent, 40000, true},
      {"0.1V/A", TraceKind::kCurrent, 10, true},
      {"2.5e-5 V/A", TraceKind::kCurrent, 40000, true},
      {"40kA/V", TraceKind::kCurrent, 40000, false},
      {"100A/V", TraceKind::kCurrent, 100, false},
      {"5e-12Vs/A", TraceKind::kDerivative, 2e11, true},
      {"5pH", TraceKind::kDerivative, 2e11, true},
      {"0.005V/(kA/us)", TraceKind::kDerivative, 2e11, true},
      {"2e11A/s/V", TraceKind::kDerivative, 2e11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Calibration cal;
    std::string error;
    ASSERT_TRUE(ParseCalibration(c.text, c.kind, &cal, &error)) << error;
    EXPECT_NEAR(cal.perVolt, c.perVolt, 1e-12 * c.perVolt);
    EXPECT_EQ(cal.voltsPerUnit, c.voltsPerUnit);
  }
  struct Refusal {
    const char* text;
    TraceKind kind;
    const char* message;
  };
  const Refusal refusals[] = {
      {"25", TraceKind::kCurrent, "--calibration 25: no unit; give one of V/A, mV/A"},
      {"-1V/A", TraceKind::kCurrent, "--calibration -1V/A: give a number above 0"},
      {"25mV/kB", TraceKind::kCurrent, "--calibration 25mV/kB: the unit mV/kB is not one"},
      {"5e-12Vs/A", TraceKind::kCurrent,
       "--calibration 5e-12Vs/A: Vs/A calibrates a record of dI/dt: give --trace-kind didt"},
      {"25mV/kA", TraceKind::kDerivative,
       "--calibration 25mV/kA: mV/kA calibrates a record of the current"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    Calibration cal;
    std::string error;
    EXPECT_FALSE(ParseCalibration(r.text, r.kind, &cal, &error));
    EXPECT_EQ(error.substr(0, std::string(r.message).size()), r.message) << error;
  }
  // A gain on the current: volts per ampere shrink by it, amperes per volt grow.
  Calibration a, b;
  std::string error;
  ASSERT_TRUE(ParseCalibration("25mV/kA", TraceKind::kCurrent, &a, &error));
  ASSERT_TRUE(ParseCalibration("40kA/V", TraceKind::kCurrent, &b, &error));
  EXPECT_DOUBLE_EQ(ImpliedCalibration(a, 1.25), 20);
  EXPECT_DOUBLE_EQ(ImpliedCalibration(b, 1.25), 50);
}

// A record in volts of n points: a pre-trigger baseline of `offset` V with a
// deterministic scatter of +-`scatter` V for the first `quiet` points, then a rise.
CurrentTrace VoltsRecord(size_t n, size_t quiet, double offset, double scatter) {
  CurrentTrace t;
  t.volts = true;
  for (size_t i = 0; i < n; ++i) {
    t.times.push_back(static_cast<double>(i) * 1e-8);
    const double signal = i < quiet ? 0 : 0.5 * std::sin(static_cast<double>(i - quiet) / 50.0);
    t.currents.push_back(offset + signal + (i % 2 == 0 ? scatter : -scatter));
    t.lines.push_back(static_cast<int>(i) + 2);
  }
  return t;
}

// The volts less the baseline's mean, times the calibration; the baseline's scatter the
// noise of one point, in A.
TEST(ScopeRecord, BaselineAndCalibration) {
  const CurrentTrace raw = VoltsRecord(400, 100, 0.01, 0.001);
  RecordOptions o;
  std::string error;
  ASSERT_TRUE(ParseCalibration("25mV/kA", TraceKind::kCurrent, &o.calibration, &error));
  o.calibrated = true;
  for (const char* baseline : {"auto", "0:0.5"}) {
    SCOPED_TRACE(baseline);
    ASSERT_TRUE(ParseBaseline(baseline, &o.baseline, &error)) << error;
    CurrentTrace current;
    RecordInfo info;
    ASSERT_TRUE(ConvertRecord(raw, o, &current, &info, &error)) << error;
    ASSERT_TRUE(info.baseline);
    EXPECT_GE(info.baselinePoints, 50u);
    EXPECT_LE(info.baselinePoints, 100u);
    EXPECT_NEAR(info.baselineMean, 0.01, 1e-4);
    EXPECT_NEAR(info.noise, 40, 2);  // 0.001 V x 40000 A/V
    EXPECT_NEAR(current.currents[300], (raw.currents[300] - info.baselineMean) * 40000, 1e-6);
    EXPECT_NEAR(current.currents[0], 40, 1);
  }
  // Without a baseline the offset stays: 0.01 V is 400 A.
  o.baseline = {};
  CurrentTrace current;
  RecordInfo info;
  ASSERT_TRUE(ConvertRecord(raw, o, &current, &info, &error)) << error;
  EXPECT_NEAR(current.currents[1], 360, 1e-6);
  EXPECT_TRUE(std::isnan(info.noise));
}

// dI/dt of a sine current, integrated by trapezoids from the first point: the sine back.
TEST(ScopeRecord, DerivativeIntegratedToTheCurrent) {
  CurrentTrace raw;
  raw.volts = true;
  const double omega = 1e6, peak = 1e5, mutual = 5e-12;  // 1/s, A, V s/A
  for (int i = 0; i < 2000; ++i) {
    const double t = i * 1e-9;
    raw.times.push_back(t);
    const double didt = i < 200 ? 0 : peak * omega * std::cos(omega * (t - 2e-7));
    raw.currents.push_back(mutual * didt + 1e-3);  // a 1 mV offset that the baseline takes
    raw.lines.push_back(i + 1);
  }
  RecordOptions o;
  o.kind = TraceKind::kDerivative;
  o.calibrated = true;
  std::string error;
  ASSERT_TRUE(ParseCalibration("5e-12Vs/A", o.kind, &o.calibration, &error));
  CurrentTrace current;
  RecordInfo info;
  ASSERT_TRUE(ConvertRecord(raw, o, &current, &info, &error)) << error;
  EXPECT_TRUE(info.automatic) << "dI/dt takes its baseline automatically";
  for (int i : {500, 1000, 1999}) {
    const double t = i * 1e-9;
    EXPECT_NEAR(current.currents[static_cast<size_t>(i)], peak * std::sin(omega * (t - 2e-7)),
                2e-3 * peak)
        << i;
  }
  ASSERT_EQ(info.derivative.size(), raw.times.size());
  EXPECT_NEAR(info.derivative[200], peak * omega, 1e-6 * peak * omega);
}

TEST(ScopeRecord, Refusals) {
  const CurrentTrace volts = VoltsRecord(200, 50, 0, 0.001);
  CurrentTrace amperes = volts;
  amperes.volts = false;
  RecordOptions calibrated;
  std::string error;
  ASSERT_TRUE(ParseCalibration("25mV/kA", TraceKind::kCurrent, &calibrated.calibration, &error));
  calibrated.calibrated = true;
  const RecordOptions plain;
  RecordOptions didt;
  didt.kind = TraceKind::kDerivative;
  RecordOptions narrow = calibrated;
  ASSERT_TRUE(ParseBaseline("0.001:0.005", &narrow.baseline, &error));
  RecordOptions early = calibrated;
  ASSERT_TRUE(ParseBaseline("auto", &early.baseline, &error));
  // A record without a pre-trigger: its first points are already the rise.
  CurrentTrace rising = VoltsRecord(200, 0, 0, 0.001);
  for (size_t i = 0; i < rising.currents.size(); ++i)
    rising.currents[i] = 0.5 * std::sin(static_cast<double>(i + 5) / 10.0);
  struct Case {
    const CurrentTrace& raw;
    const RecordOptions& options;
    const char* message;
  };
  const Case cases[] = {
      {volts, plain, "the trace is a record in volts (its units say V): give --calibration"},
      {amperes, calibrated, "--calibration 25mV/kA: the trace is in amperes already"},
      {amperes, didt, "--trace-kind didt: the record of dI/dt needs to be in volts"},
      {volts, narrow, "--baseline 0.001:0.005: the stretch holds 0 points of the trace"},
      {rising, early, "--baseline auto: the first 10 points are not flat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CurrentTrace current;
    RecordInfo info;
    EXPECT_FALSE(ConvertRecord(c.raw, c.options, &current, &info, &error));
    EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << error;
  }
  BaselineChoice b;
  EXPECT_FALSE(ParseBaseline("5:1", &b, &error));
  EXPECT_EQ(error.substr(0, 15), "--baseline 5:1:");
}

// The shapes of a derivative (below zero after the peak, or back to zero at the end) and
// of currents (a rise, a rise with a dip) told apart.
TEST(ScopeRecord, ShapeOfADerivative) {
  std::vector<double> cosine, sine, dip, spike, early;
  for (int i = 0; i < 200; ++i) {
    const double x = i / 200.0 * 2.2;
    cosine.push_back(std::cos(x));
    sine.push_back(std::sin(x * 0.7));
    dip.push_back(i < 150 ? std::sin(i / 150.0 * 1.5) : 0.99 - 0.5 * (i - 150) / 50.0);
    spike.push_back(i < 20 ? i / 20.0 : (i < 150 ? 1.0 - (i - 20) / 130.0 : 0.0));
    // Zero before the switch, then the largest rate, falling to a third of it.
    early.push_back(i < 30 ? 0.0 : 1.0 - (i - 30) / 255.0);
  }
  EXPECT_TRUE(LooksLikeDerivative(cosine));
  EXPECT_TRUE(LooksLikeDerivative(spike));
  EXPECT_TRUE(LooksLikeDerivative(early));
  EXPECT_FALSE(LooksLikeDerivative(sine));
  EXPECT_FALSE(LooksLikeDerivative(dip));
}

}  // namespace

}  // namespace micropinch

namespace micropinch {

namespace {

// The lines that go with a record: a plain trace shaped as a derivative gets the hint of
// --trace-kind didt (not a short-circuit shot's, which swings below zero as it should), and
// a RMS beyond 3 times the baseline's noise says that the model misses by more than the
// noise.
TEST(ScopeRecord, RecordWarnings) {
  FitResult r;
  r.runnable = true;
  for (int i = 0; i < 100; ++i) r.measuredCurrents.push_back(std::cos(i / 100.0 * 3.0));
  FitInputs inputs;
  auto says = [&](const char* words) {
    for (const std::string& line : RecordWarnings(inputs, r))
      if (line.find(words) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(says("try --trace-kind didt"));
  r.shortCircuit = true;
  EXPECT_FALSE(says("try --trace-kind didt"));
  inputs.record.kind = TraceKind::kDerivative;
  r.shortCircuit = false;
  EXPECT_FALSE(says("try --trace-kind didt")) << "a record of dI/dt already";
  inputs.record.kind = TraceKind::kCurrent;
  r.measuredCurrents.assign(100, 1.0);
  inputs.record.baseline = true;
  inputs.record.noise = 100;
  r.rms = 400;
  EXPECT_TRUE(says("the RMS 400 A is 4 times the noise of one point (100 A"));
  r.rms = 250;
  EXPECT_TRUE(RecordWarnings(inputs, r).empty());
}

}  // namespace

}  // namespace micropinch
