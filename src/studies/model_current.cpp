#include "studies/model_current.h"

#include <cmath>
#include <limits>

#include "model/damped_circuit.h"
#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "model/pinch_state.h"
#include "model/step_interval.h"
#include "plots/plot_series.h"

namespace micropinch {

namespace {

constexpr double kNoCurrent = std::numeric_limits<double>::quiet_NaN();

// The reasons of a refused setup, "; " between them, into *refusal when given.
void Refuse(const std::vector<ParameterProblem>& problems, std::string* refusal) {
  if (!refusal) return;
  refusal->clear();
  for (const ParameterProblem& p : problems) {
    if (!refusal->empty()) *refusal += "; ";
    *refusal += p.message;
  }
}

}  // namespace

bool ModelCurrent::Run(const PinchParameters& params, std::string* refusal) {
  return Run(params, 1, refusal);
}

bool ModelCurrent::Run(const PinchParameters& params, int stepDivisor, std::string* refusal) {
  times_.clear();
  currents_.clear();
  ran_ = false;
  stopCode_ = 0;
  stopReason_.clear();
  // The checks of a batch run but for its first row, which is this run's own first row:
  // a setup that fails there is refused as ValidateParameters refuses it.
  PinchState s;
  const std::vector<ParameterProblem> problems = ValidateParametersBeforeTheRun(params, &s);
  if (!problems.empty()) {
    Refuse(problems, refusal);
    return false;
  }
  t0_ = params.t0;
  currentMax_ = s.currentMax;
  omega_ = s.omega;
  voltage_ = 1000.0 * params.U;
  inductance_ = 1e-9 * params.L;
  capacitance_ = s.capacitance;
  resistance_ = s.circuitResistance;
  times_.push_back(s.time);
  currents_.push_back(s.current);
  pinchTime_ = s.time;
  double leastRadius = s.radius;

  auto record = [this, &leastRadius](PinchState& state) {
    times_.push_back(state.time);
    currents_.push_back(state.current);
    if (state.radius < leastRadius) {
      leastRadius = state.radius;
      pinchTime_ = state.time;
    }
  };
  const StepOptions divided = StepOptions::Divided(stepDivisor);
  if (stepDivisor > 1) s.timeStep = s.timeStep / divided.divisor;
  const int steps = stepDivisor > 1 ? params.im * stepDivisor : params.im;
  int rows = 0;
  StepStatus status = StepStatus::Fine();
  do {
    status = stepDivisor > 1 ? StepInterval(params, s, steps, divided, record)
                             : StepInterval(params, s, steps, record);
    if (rows == 0 && !status.ok()) {
      PinchState start;  // made again: only a refused setup needs it
      ValidateParametersBeforeTheRun(params, &start);
      Refuse({FirstRowProblem(params, start, s, status)}, refusal);
      times_.clear();
      currents_.clear();
      return false;
    }
    if (s.stopCode == kStopUndefinedState) break;
    ++rows;
    if (rows > kPlotSeriesCapacity) break;  // the row the plot store has no room for
    s.neTauInterval = 0;
  } while (s.stopCode == 0);

  ran_ = true;
  if (rows > kPlotSeriesCapacity) {
    stopCode_ = kStopTooManyRows;
    stopReason_ = "Too many points to save; try to increase IM.";
  } else if (s.stopCode == kStopUndefinedState) {
    stopCode_ = kStopUndefinedState;
    stopReason_ = "The state became undefined: " + status.Message();
  } else {
    stopCode_ = s.stopCode;
    stopReason_ = StopMessage(s.stopCode);
  }
  return true;
}

double ModelCurrent::BeforeStart(double t) const {
  if (t < 0) return 0;
  if (resistance_ == 0.0) return currentMax_ * std::sin(t * omega_);
  return DampedCircuitAt(voltage_, inductance_, capacitance_, resistance_, t).current;
}

double ModelCurrent::AfterEnd() const {
  return stopCode_ == 1 ? 0 : kNoCurrent;
}

double ModelCurrent::Between(size_t k, double t) const {
  if (k + 1 >= times_.size()) return currents_.back();
  const double span = times_[k + 1] - times_[k];
  // Two records at one time would divide by zero; the later current is taken.
  if (!(span > 0)) return currents_[k + 1];
  return currents_[k] + (currents_[k + 1] - currents_[k]) * ((t - times_[k]) / span);
}

double ModelCurrent::At(double t) const {
  if (!ran_) return kNoCurrent;
  if (t < times_.front()) return BeforeStart(t);
  if (t > times_.back()) return AfterEnd();
  // The last step before t (or the start), as Sample finds it.
  size_t lo = 0, hi = times_.size() - 1;
  // Throughout, times_[hi] >= t, and times_[lo] < t unless lo is 0. With times 0, 1, 2, 3 and t =
  // 2 it ends at lo = 1, hi = 2.
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (times_[mid] < t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  if (lo + 1 < times_.size() && times_[lo + 1] < t) ++lo;
  return Between(lo, t);
}

void ModelCurrent::Sample(std::span<const double> times, double shiftSeconds,
                          std::span<double> out) const {
  if (!ran_) {
    for (double& v : out) v = kNoCurrent;
    return;
  }
  // The model times increase with the trace's, so the points fall into four runs one
  // after the other: before the switch (t < 0), the bank's circuit before t0, the
  // recorded steps, after the last step. Each run in a loop of its own, with the step
  // before t found by a walk that only goes forward.
  const size_t count = times.size();
  const double first = times_.front(), lastTime = times_.back();
  size_t i = 0;
  for (; i < count; ++i) {
    const double t = times[i] - shiftSeconds;
    if (!(t < first && t < 0)) break;
    out[i] = 0;
  }
  if (resistance_ == 0.0) {
    for (; i < count; ++i) {
      const double t = times[i] - shiftSeconds;
      if (!(t < first)) break;
      out[i] = currentMax_ * std::sin(t * omega_);
    }
  } else {
    for (; i < count; ++i) {
      const double t = times[i] - shiftSeconds;
      if (!(t < first)) break;
      out[i] = DampedCircuitAt(voltage_, inductance_, capacitance_, resistance_, t).current;
    }
  }
  const size_t last = times_.size() - 1;
  size_t k = 0;
  for (; i < count; ++i) {
    const double t = times[i] - shiftSeconds;
    if (t > lastTime) break;
    while (k < last && times_[k + 1] < t) ++k;
    out[i] = Between(k, t);
  }
  const double after = AfterEnd();
  for (; i < count; ++i) out[i] = after;
}

}  // namespace micropinch
