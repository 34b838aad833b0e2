#include "studies/short_circuit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/example_setups.h"
#include "studies/current_fit.h"

namespace micropinch {

namespace {

// A shorted bank's current as a lab's textbook writes it, in its three cases, for times
// in s: U/(omega L) e^(-R t/2L) sin(omega t), U t/L e^(-R t/2L), U/(alpha L) e^(-R t/2L)
// sinh(alpha t). L in H, C in F, U in V, R in ohm.
double TextbookCurrent(double u, double l, double c, double r, double t) {
  if (t <= 0) return 0;
  const double gamma = r / (2 * l), d = 1 / (l * c) - gamma * gamma;
  if (d > 0) return u / (std::sqrt(d) * l) * std::exp(-gamma * t) * std::sin(std::sqrt(d) * t);
  if (d < 0) return u / (std::sqrt(-d) * l) * std::exp(-gamma * t) * std::sinh(std::sqrt(-d) * t);
  return u * t / l * std::exp(-gamma * t);
}

// A noiseless trace of the shorted bank (the setup's C and U, L in nH, R0 in mOhm) at
// `points` times from 0 to `spanUs`.
CurrentTrace ShortTrace(const PinchParameters& bank, double lNh, double r0, double spanUs,
                        int points = 400) {
  CurrentTrace trace;
  for (int i = 0; i < points; ++i) {
    const double t = spanUs * 1e-6 * i / (points - 1);
    trace.times.push_back(t);
    trace.currents.push_back(
        TextbookCurrent(1e3 * bank.U, 1e-9 * lNh, 1e-6 * bank.C, 1e-3 * r0, t));
    trace.lines.push_back(i + 1);
  }
  return trace;
}

// mOhm, 2 sqrt(L/C) of 120 nH and 30 uF.
const double kCritical120 = 2e3 * std::sqrt(120e-9 / 30e-6);

FitResult FitShorted(const CurrentTrace& trace, const PinchParameters& start,
                     const std::vector<std::string>& free) {
  FitOptions o;
  o.setup = start;
  o.jobs = 4;
  o.shortCircuit = true;
  for (const std::string& text : free) {
    FreeParameter f;
    std::string error;
    EXPECT_TRUE(ParseFreeParameter(text, start, 0, 10, &f, &error)) << error;
    o.free.push_back(f);
  }
  return FitCurrentTrace(trace, o);
}

// The deuterium focus's bank (30 uF, 13.5 kV) shorted: underdamped with the usual
// few mOhm, overdamped with 200 mOhm (critical 2 sqrt(L/C) = 126 mOhm at 120 nH), each
// fitted from a start well off; L and R0 come back to 1e-6 of their values, as the
// trace has no noise. Before the fit knew a short circuit it ran the plasma model.
TEST(ShortCircuit, TheFitRecoversLAndR0OfADampedSine) {
  const struct {
    double l, r0, spanUs;
    const char* bounds;
  } cases[] = {
      {120, 7, 25, "R0"},                    // two periods of 2 pi sqrt(LC) = 29 us
      {95, 2.5, 25, "R0"},                   // lightly damped
      {120, 80, 25, "R0=20:200"},            // overdamped: no zero crossing
      {120, kCritical120, 25, "R0=60:400"},  // critically damped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.l << " nH, R0 " << c.r0 << " mOhm");
    PinchParameters start = DeuteriumFocusSetup();
    start.L = c.l * 0.8;
    start.R0 = c.r0 * 0.6;
    const CurrentTrace trace = ShortTrace(start, c.l, c.r0, c.spanUs);
    const FitResult r = FitShorted(trace, start, {"L", c.bounds});
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.runnable) << r.refusal;
    EXPECT_TRUE(r.shortCircuit);
    EXPECT_NEAR(r.parameters[0].value, c.l, 1e-6 * c.l);
    EXPECT_NEAR(r.parameters[1].value, c.r0, 1e-6 * c.r0);
    EXPECT_EQ(r.fitted.L, r.parameters[0].value);
    EXPECT_EQ(r.fitted.R0, r.parameters[1].value);
    EXPECT_EQ(r.pointsAfterEnd, 0u);
    EXPECT_LT(r.rmsShare, 1e-6);
    EXPECT_TRUE(r.reached);
  }
}

// The current itself: 0 before the switch, the textbook's after it in all three cases,
// and a circuit without L or C refused with the reason.
TEST(ShortCircuit, TheCurrentAndTheCircuitsItRefuses) {
  PinchParameters bank = DeuteriumFocusSetup();
  bank.L = 120;
  ASSERT_EQ(bank.C, 30);
  for (double r0 : {0.0, 7.0, kCritical120, 300.0}) {
    bank.R0 = r0;
    ShortCircuitCurrent s;
    ASSERT_TRUE(s.Set(bank));
    EXPECT_EQ(s.At(-1e-6), 0.0);
    for (double t : {1e-7, 3e-6, 11e-6}) {
      const double expected =
          TextbookCurrent(1e3 * bank.U, 1e-9 * bank.L, 1e-6 * bank.C, 1e-3 * r0, t);
      EXPECT_NEAR(s.At(t), expected, 1e-9 * 2e5) << r0 << " mOhm at " << t;
    }
    std::vector<double> times = {-1e-6, 2e-6}, out(2);
    s.Sample(times, 1e-6, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], s.At(1e-6));
  }
  const struct {
    double PinchParameters::*field;
    double value;
    const char* reason;
  } refused[] = {
      {&PinchParameters::L, 0, "L must be above 0 nH"},
      {&PinchParameters::C, -1, "C must be above 0 uF"},
      {&PinchParameters::R0, -2, "R0 must be a finite number, 0 mOhm or more"},
      {&PinchParameters::U, NAN, "U must be a finite number"},
  };
  for (const auto& c : refused) {
    PinchParameters p = DeuteriumFocusSetup();
    p.*c.field = c.value;
    ShortCircuitCurrent s;
    std::string why;
    EXPECT_FALSE(s.Set(p, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_TRUE(std::isnan(s.At(1e-6)));
  }
}

}  // namespace

}  // namespace micropinch
