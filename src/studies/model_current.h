#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/pinch_parameters.h"

namespace micropinch {

// The discharge current of one model run at every integration step, for comparing the
// model with a measured trace. The run is the one a batch run of the same parameters
// makes, step for step (the same checks before it, the same stops, rows of im steps and
// the end after more rows than the plot store holds), with no table, no console and no
// plot store: it records (time, current) after every step into buffers that are kept
// from run to run, so that once they have grown to the longest run, a run allocates
// nothing.
//
// What the model's current is at a time t (s, the model's own time axis):
//  - before 0, 0: the bank has not been switched;
//  - from 0 to t0, the undamped circuit's Imax sin(omega t), the current that the run
//    starts from at t0 (so the two meet); with the bank's resistance R0, the damped
//    circuit's (model/damped_circuit.h), as the run starts from it then;
//  - from t0 to the last step, the straight line between the two steps around t;
//  - after a "CUR < 0" stop, 0: the current has just crossed zero, so the curve goes on
//    without a jump;
//  - after any other stop ("R < 1e-5 cm", "T > 50 keV", an undefined state, too many
//    rows) there is no model current: NaN, which the fit counts as a miss by the whole
//    measured current, so that a run that ends early is never the better fit.
class ModelCurrent {
 public:
  // Runs the setup. False when the model cannot run it (the checks of a batch run
  // refuse it): then *refusal, when given, holds the reasons, "; " between them, and
  // the current is NaN at every time.
  bool Run(const PinchParameters& params, std::string* refusal = nullptr);
  // The same run with every step cut into stepDivisor smaller ones (StepOptions::Divided;
  // rows of im * stepDivisor steps, so that the row limit falls where it does for the
  // program's step), for judging the model's numerical error. A divisor of 1 is Run.
  // REQUIRES: stepDivisor >= 1.
  bool Run(const PinchParameters& params, int stepDivisor, std::string* refusal);

  // The current at model time t (s), as the class comment says.
  double At(double t) const;
  // The current at the increasing model times `trace times - shift`, each trace time
  // minus shiftSeconds, into out (as many as times), each value At's. Any stretch of the
  // times gives the values it has within the whole, so that a long trace can be sampled
  // in parts. REQUIRES: times increasing.
  void Sample(std::span<const double> times, double shiftSeconds, std::span<double> out) const;

  bool ran() const { return ran_; }
  // The stop code of the run: 1 to 3 as the table's stop message, 5 an undefined state,
  // 6 more rows than the plot store holds; 0 when the setup was refused.
  int stopCode() const { return stopCode_; }
  // "CUR < 0", ..., "The state became undefined: ...", "Too many points ..."; empty when
  // refused.
  const std::string& stopReason() const { return stopReason_; }
  // s, the time of the last defined step (t0 before any step).
  double endTime() const { return times_.empty() ? 0 : times_.back(); }
  // s, the model's pinch: the time of the step with the least radius of the column (the
  // first of equal ones), which is the stop for a run that ends on "R < 1e-5 cm" or
  // "T > 50 keV" while it compresses; t0 before any step.
  double pinchTime() const { return pinchTime_; }
  // The recorded points: the start at t0 and the state after every defined step.
  std::span<const double> times() const { return times_; }
  std::span<const double> currents() const { return currents_; }

 private:
  double BeforeStart(double t) const;
  double AfterEnd() const;
  // Between step k and step k + 1 (the last step's current for the last k).
  double Between(size_t k, double t) const;

  bool ran_ = false;
  int stopCode_ = 0;
  std::string stopReason_;
  double t0_ = 0, currentMax_ = 0, omega_ = 0;
  double pinchTime_ = 0;
  // The circuit before t0 when the bank has a resistance: V, H, F, ohm.
  double voltage_ = 0, inductance_ = 0, capacitance_ = 0, resistance_ = 0;
  std::vector<double> times_, currents_;
};

}  // namespace micropinch
