#include "model/damped_circuit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace micropinch {

namespace {

// A bank of 1 uF charged to 10 kV on 100 nH: critically damped at R = 2 sqrt(L/C).
constexpr double kU = 1e4, kL = 1e-7, kC = 1e-6;
const double kCritical = 2.0 * std::sqrt(kL / kC);  // ohm, 0.632

// The circuit's own equations, L dI/dt = Uc - R I and C dUc/dt = -I, by central
// differences, at every case of damping and at several times, with the start I = 0,
// Uc = U: a formula with a wrong sign, factor or branch breaks one of them.
TEST(DampedCircuit, SolvesTheCircuitsEquationsAtEveryDamping) {
  const double resistances[] = {0.0,
                                0.008,
                                0.5 * kCritical,
                                kCritical * (1 - 1e-7),  // the series, underdamped side
                                kCritical,
                                kCritical * (1 + 1e-7),
                                1.5 * kCritical,
                                20 * kCritical};
  const double period = 6.283185307179586 * std::sqrt(kL * kC);
  for (double r : resistances) {
    SCOPED_TRACE(testing::Message() << "R = " << r << " ohm");
    const CircuitMoment start = DampedCircuitAt(kU, kL, kC, r, 0.0);
    EXPECT_EQ(start.current, 0.0);
    EXPECT_EQ(start.capacitorVoltage, kU);
    for (double share : {0.01, 0.1, 0.3, 0.77, 1.6}) {
      const double t = share * period, h = 1e-5 * period;
      const CircuitMoment at = DampedCircuitAt(kU, kL, kC, r, t);
      const CircuitMoment up = DampedCircuitAt(kU, kL, kC, r, t + h);
      const CircuitMoment down = DampedCircuitAt(kU, kL, kC, r, t - h);
      const double dI = (up.current - down.current) / (2 * h);
      const double dU = (up.capacitorVoltage - down.capacitorVoltage) / (2 * h);
      const double scale = kU / std::sqrt(kL / kC);  // A, the undamped peak current
      EXPECT_NEAR(kL * dI, at.capacitorVoltage - r * at.current, 1e-6 * kU) << share;
      EXPECT_NEAR(kC * dU, -at.current, 1e-6 * scale) << share;
    }
  }
}

// The textbook forms: the undamped and the underdamped sine, the critically damped
// U t / L exp(-gamma t), the overdamped sinh; and no step where the cases meet.
TEST(DampedCircuit, MeetsTheTextbookFormsAndIsContinuousAcrossTheCases) {
  const double t = 0.4e-6;
  const double omega0 = 1 / std::sqrt(kL * kC);
  const CircuitMoment free = DampedCircuitAt(kU, kL, kC, 0.0, t);
  EXPECT_NEAR(free.current, kU * omega0 * kC * std::sin(omega0 * t), 1e-12 * kU * omega0 * kC);
  EXPECT_NEAR(free.capacitorVoltage, kU * std::cos(omega0 * t), 1e-12 * kU);

  const double r = 0.2, gamma = r / (2 * kL), omega = std::sqrt(omega0 * omega0 - gamma * gamma);
  EXPECT_NEAR(DampedCircuitAt(kU, kL, kC, r, t).current,
              kU / (omega * kL) * std::exp(-gamma * t) * std::sin(omega * t), 1e-9);
  const double gc = kCritical / (2 * kL);
  EXPECT_NEAR(DampedCircuitAt(kU, kL, kC, kCritical, t).current, kU * t / kL * std::exp(-gc * t),
              1e-9);
  const double ro = 3 * kCritical, go = ro / (2 * kL), alpha = std::sqrt(go * go - omega0 * omega0);
  EXPECT_NEAR(DampedCircuitAt(kU, kL, kC, ro, t).current,
              kU / (alpha * kL) * std::exp(-go * t) * std::sinh(alpha * t), 1e-9);

  // Across the series' edge and the critical point the current changes smoothly.
  for (double near : {1 - 1e-3, 1 - 1e-5, 1 + 1e-5, 1 + 1e-3}) {
    const double i = DampedCircuitAt(kU, kL, kC, near * kCritical, t).current;
    const double ic = DampedCircuitAt(kU, kL, kC, kCritical, t).current;
    EXPECT_NEAR(i, ic, 2 * std::fabs(near - 1) * ic) << near;
  }
  // Long after the switch an overdamped bank is still finite and has nearly let go.
  const CircuitMoment late = DampedCircuitAt(kU, kL, kC, 100 * kCritical, 1.0);
  EXPECT_TRUE(std::isfinite(late.current) && std::isfinite(late.capacitorVoltage));
  EXPECT_GE(late.current, 0.0);
  EXPECT_LT(late.capacitorVoltage, kU);
}

}  // namespace

}  // namespace micropinch
