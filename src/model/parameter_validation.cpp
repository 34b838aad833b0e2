#include "model/parameter_validation.h"

#include <cmath>
#include <cstdarg>
#include <limits>

#include "model/classic_format.h"
#include "model/first_step_diagnosis.h"
#include "model/initial_conditions.h"
#include "model/parameter_inputs.h"
#include "model/pinch_state.h"
#include "model/state_helpers.h"
#include "model/step_interval.h"

namespace micropinch {

namespace {

// The smallest magnitude that the results table's mantissa/exponent field shows as a
// number; anything below it is written "0.0+0".
constexpr double kSmallestShown = 1e-37;

class Problems {
 public:
  Problems(const PinchParameters& params, std::vector<ParameterProblem>& list)
      : params_(params), list_(list) {}

  // Records a problem of `blamed`: the message is "name = value unit" of it and of the
  // other `inputs`, then ": " and the printf pattern `format`.
  void Add(Input blamed, InputSet inputs, const char* format, ...)
      __attribute__((format(printf, 4, 5))) {
    char text[400];
    va_list args;
    va_start(args, format);
    FormatClassicV(text, sizeof text, format, args);
    va_end(args);
    list_.push_back({InputName(blamed), NamesWithValues(params_, blamed, inputs) + ": " + text});
  }
  void Add(Input blamed, const char* text) { Add(blamed, 0, "%s", text); }
  void Add(const ParameterProblem& problem) { list_.push_back(problem); }

  bool empty() const { return list_.empty(); }

 private:
  const PinchParameters& params_;
  std::vector<ParameterProblem>& list_;
};

bool Finite(double v) {
  return std::isfinite(v);
}

// "is zero" or "is 5.6e-56 cm-3, which the table shows as zero" for a density in
// 1e20 cm^-3 (or cm^-1) below what the table shows.
std::string TooSmallDensity(double scaled, const char* unit) {
  if (scaled * 1e20 == 0) return "is zero";
  char text[80];
  FormatClassic(text, sizeof text, "is %.2g %s, which the table shows as zero", scaled * 1e20,
                unit);
  return text;
}

// A component counts as present unless its abundance is zero while the other's is not:
// with both abundances zero each is the gas the user may mean.
bool Present(double ksi, double otherKsi) {
  return !(ksi == 0 && otherKsi != 0);
}

// Each value on its own, every parameter that the model computes with, in menu order.
void CheckSingleValues(const PinchParameters& p, Problems& problems) {
  struct Component {
    Input z, a, mb, ksi;
    double zValue, aValue, ksiValue, otherKsi;
    int mbValue, index;
  };
  const Component components[] = {
      {Input::Z1nuc, Input::A1, Input::mb1, Input::ksi1, p.Z1nuc, p.A1, p.ksi1, p.ksi2, p.mb1, 1},
      {Input::Z2nuc, Input::A2, Input::mb2, Input::ksi2, p.Z2nuc, p.A2, p.ksi2, p.ksi1, p.mb2, 2}};
  for (const Component& c : components) {
    const bool present = Present(c.ksiValue, c.otherKsi);
    if (!Finite(c.zValue)) {
      problems.Add(c.z, "the value must be a finite number");
    } else if (present && c.zValue < 1) {
      // Below 1 the mean charge of at least 0.2 would exceed the nuclear charge.
      problems.Add(c.z, "a nuclear charge is at least 1 (hydrogen)");
    }
    if (!Finite(c.aValue)) {
      problems.Add(c.a, "the value must be a finite number");
    } else if (c.aValue < 0) {
      problems.Add(c.a, 0,
                   "the molecular mass must not be negative (the atom mass %s/%s enters the "
                   "anomalous collision rate under a square root)",
                   InputName(c.a), InputName(c.mb));
    }
    if (c.mbValue <= 0) {
      problems.Add(c.mb, 0,
                   "a molecule of component %d must hold at least one atom (the atom mass "
                   "%s/%s is undefined); an absent component needs it too",
                   c.index, InputName(c.a), InputName(c.mb));
    }
    if (!Finite(c.ksiValue)) {
      problems.Add(c.ksi, "the value must be a finite number");
    } else if (c.ksiValue < 0) {
      problems.Add(c.ksi, "an abundance must not be negative");
    }
  }

  // The gas as a whole needs a mass; an absent component may be massless.
  const bool massless1 = p.A1 == 0 || !Present(p.ksi1, p.ksi2);
  const bool massless2 = p.A2 == 0 || !Present(p.ksi2, p.ksi1);
  if (massless1 && massless2) {
    const Input blamed = Present(p.ksi1, p.ksi2) ? Input::A1 : Input::A2;
    const InputSet others = p.A1 == 0 && p.A2 == 0 ? Of(Input::A1, Input::A2) : 0;
    problems.Add(blamed, others, "the gas would have no mass, so its thermal speed is undefined");
  }

  if (!Finite(p.P)) {
    problems.Add(Input::P, "the value must be a finite number");
  } else if (!(p.P > 0)) {
    problems.Add(Input::P, 0, "the gap must hold gas (P > 0); otherwise the densities are %s",
                 p.P == 0 ? "zero and the sound speed is undefined" : "negative");
  }
  if (!Finite(p.H)) {
    problems.Add(Input::H, "the value must be a finite number");
  } else if (!(p.H > 0)) {
    problems.Add(Input::H,
                 "the electrode distance must be positive (the axial loss rate is "
                 "2*cs/H)");
  }
  if (!Finite(p.R)) {
    problems.Add(Input::R, "the value must be a finite number");
  } else if (!(p.R > 0)) {
    problems.Add(Input::R, "the initial radius of the column must be positive");
  }
  if (!Finite(p.U)) problems.Add(Input::U, "the value must be a finite number");
  if (!Finite(p.L)) {
    problems.Add(Input::L, "the value must be a finite number");
  } else if (p.L == 0) {
    problems.Add(Input::L, "the circuit needs an inductance (L*C > 0 for 1/sqrt(L*C))");
  }
  if (!Finite(p.C)) {
    problems.Add(Input::C, "the value must be a finite number");
  } else if (p.C == 0) {
    problems.Add(Input::C, "the circuit needs a capacity (L*C > 0 for 1/sqrt(L*C))");
  }
  if (!Finite(p.ALF)) {
    problems.Add(Input::ALF, "the value must be a finite number");
  } else if (!(p.ALF > 0)) {
    problems.Add(Input::ALF,
                 "the aspect ratio of the neck must be positive (the neck length is "
                 "ALF*r, the neck loss rate 2*cs/(ALF*r))");
  }
  if (p.im < 1) {
    problems.Add(Input::im,
                 "the run needs at least one step per table row; with none it "
                 "would write its starting row until the store of rows is full");
  }
  if (!Finite(p.Bz)) problems.Add(Input::Bz, "the value must be a finite number");
  if (!Finite(p.Rdist)) {
    problems.Add(Input::Rdist, "the value must be a finite number");
  } else if (!(p.Rdist > 0)) {
    problems.Add(Input::Rdist,
                 "the fall-off radius of the gas density exp(-r/Rdist) must be positive");
  }
  if (!Finite(p.Rs)) {
    problems.Add(Input::Rs, "the value must be a finite number");
  } else if (p.Rs < 0) {
    problems.Add(Input::Rs,
                 "the inner radius of the shell cannot be negative (0 is a fully "
                 "ionized column)");
  }
  if (!Finite(p.t0)) {
    problems.Add(Input::t0, "the value must be a finite number");
  } else if (!Finite(p.t0 * 1e6)) {
    problems.Add(Input::t0,
                 "the moment must be a finite number of microseconds, as the menu "
                 "and the table show it");
  }
  // The bank's resistance, no menu item: after the menu's values.
  if (!(p.R0 >= 0) || !Finite(p.R0)) {
    char text[160];
    FormatClassic(text, sizeof text,
                  "R0 = %g mOhm: the bank's resistance must be a finite number, 0 or more "
                  "(a negative one would feed the circuit)",
                  p.R0);
    problems.Add(ParameterProblem{"R0", text});
  }
}

// The rules between values that are sound on their own.
void CheckCombinations(const PinchParameters& p, Problems& problems) {
  if (p.ksi1 == 0 && p.ksi2 == 0) {
    problems.Add(Input::ksi1, Of(Input::ksi2),
                 "the mixture holds no atoms (mb1*ksi1 + mb2*ksi2 = 0)");
  }
  if (Finite(p.L) && Finite(p.C) && p.L * p.C < 0) {
    problems.Add(p.L < 0 ? Input::L : Input::C,
                 "inductance and capacity must have the same sign (L*C > 0 for 1/sqrt(L*C))");
  }
  if (Finite(p.R) && p.R > 0 && Finite(p.Rs) && p.Rs >= p.R) {
    problems.Add(Input::Rs, 0,
                 "the ionized shell needs a thickness, its inner radius must be below R = %g cm",
                 p.R);
  }
}

// The abundance whose share of the atoms is the larger one (ksi1 on a tie).
Input MainAbundance(const PinchParameters& p) {
  return p.mb2 * p.ksi2 > p.mb1 * p.ksi1 ? Input::ksi2 : Input::ksi1;
}

// The gas density at the axis, P*0.0003537*(mb1*ksi1 + mb2*ksi2): blames P or the
// abundances, whichever lies farther from ordinary values.
Input AxisDensityCulprit(const PinchParameters& p, const PinchState& s) {
  const double pDecades = std::fabs(std::log10(p.P));
  const double atomDecades = std::fabs(std::log10(s.atomsPerMolecule));
  return pDecades >= atomDecades ? Input::P : MainAbundance(p);
}

// The gas density with which the shell starts, axisDensity * exp(-Rs/Rdist), must be a
// number that the table can show: finite and at least kSmallestShown once times 1e20.
bool CheckGasDensity(const PinchParameters& p, const PinchState& s, Problems& problems) {
  const double axis = s.axisDensity;
  if (!Finite(axis * 1e20)) {
    problems.Add(AxisDensityCulprit(p, s), Of(Input::P, Input::ksi1, Input::ksi2),
                 "the gas density at the axis, P*0.0003537*(mb1*ksi1 + mb2*ksi2), is beyond "
                 "the range of numbers");
    return false;
  }
  if (!(axis * 1e20 >= kSmallestShown)) {
    problems.Add(AxisDensityCulprit(p, s), Of(Input::P, Input::ksi1, Input::ksi2),
                 "the gas density at the axis, P*0.0003537*(mb1*ksi1 + mb2*ksi2), %s",
                 TooSmallDensity(axis, "cm-3").c_str());
    return false;
  }
  if (!(s.ionDensity * 1e20 >= kSmallestShown)) {
    problems.Add(Input::Rs, Of(Input::Rdist),
                 "the gas density at the shell's inner edge, falling off as exp(-Rs/Rdist) from "
                 "%.2g cm-3 at the axis, %s",
                 axis * 1e20, TooSmallDensity(s.ionDensity, "cm-3").c_str());
    return false;
  }
  return true;
}

// The ions per cm of the shell, the gas density over pi*(R^2 - Rs^2), and the electrons
// that start with them, as the table shows them.
bool CheckLineDensity(const PinchState& s, Problems& problems) {
  const double area = ShellArea(s);
  if (!(area > 0) || !Finite(area)) {
    problems.Add(Input::R, Of(Input::Rs), "the cross-section of the shell, pi*(R^2 - Rs^2), %s",
                 area > 0 ? "is beyond the range of numbers" : "underflows to zero");
    return false;
  }
  const double ni = s.linearIonDensity * 1e20;
  const double ne = s.electronDensity * 1e20;
  if (!Finite(ni) || !Finite(ne) || !Finite(s.energy)) {
    // The density at the edge is finite as shown, so the cross-section makes it too large.
    problems.Add(Input::R, Of(Input::Rs) | kGasInputs,
                 "the ions per cm of the shell, pi*(R^2 - Rs^2) times the gas density, are "
                 "beyond the range of numbers");
    return false;
  }
  // The gas density is shown as a number, so a column too narrow makes these too small.
  if (!(ni >= kSmallestShown)) {
    problems.Add(Input::R, Of(Input::Rs),
                 "the shell of cross-section pi*(R^2 - Rs^2) holds %.2g ions per cm, which the "
                 "table shows as zero",
                 ni);
    return false;
  }
  if (!(ne >= kSmallestShown)) {
    problems.Add(Input::R, Of(Input::Rs),
                 "the shell of cross-section pi*(R^2 - Rs^2) holds %.2g electrons per cm^3, which "
                 "the table shows as zero",
                 ne);
    return false;
  }
  return true;
}

// Checks on the constants and the initial state made from a set whose single values are
// sound, each named with the inputs it comes from; `state` is a scratch record, left as
// the run begins from it. Stops at the first problem: the later values are made from it.
void CheckDerived(const PinchParameters& p, PinchState& state, Problems& problems) {
  ComputeEscapeLogFactor(state);
  DeriveMixtureAndCircuit(p, state);
  if (!Finite(state.atomsPerMolecule)) {
    problems.Add(MainAbundance(p), Of(Input::ksi1, Input::ksi2),
                 "the atoms per molecule of the mixture, mb1*ksi1 + mb2*ksi2, are beyond the "
                 "range of numbers");
    return;
  }
  if (!(state.meanAtomMass > 0)) {
    const bool blame1 = state.atomFraction1 > 0 && !(state.atomMass1 > 0);
    problems.Add(blame1 ? Input::A1 : Input::A2,
                 "the gas would have no mass, so its thermal speed is undefined");
    return;
  }
  // A component with Z = 10 keeps all its electrons below its Ne-like temperature
  // (6.5 eV); alone it leaves the 1 eV start without free electrons.
  const bool present1 = state.atomFraction1 > 0;
  const bool present2 = state.atomFraction2 > 0;
  if ((!present1 || p.Z1nuc == 10) && (!present2 || p.Z2nuc == 10)) {
    problems.Add(present1 ? Input::Z1nuc : Input::Z2nuc, Of(Input::ksi1, Input::ksi2),
                 "a neon-like component keeps all its electrons below 6.5 eV, so the gas has no "
                 "free electrons after the first step; mix in hydrogen or deuterium");
    return;
  }
  const InputSet circuit = Of(Input::L, Input::C);
  if (!(state.omega < std::numeric_limits<double>::infinity())) {
    problems.Add(MostExtreme(p, circuit), circuit,
                 "L*C is too small for the circuit frequency 1/sqrt(L*C)");
    return;
  }
  if (!(state.omega > 0)) {
    problems.Add(MostExtreme(p, circuit), circuit,
                 "L*C is too large for the circuit frequency 1/sqrt(L*C)");
    return;
  }
  if (!Finite(state.capacitorVoltage)) {
    problems.Add(Input::U, "the bank voltage in volts, 1000*U, is beyond the range of numbers");
    return;
  }
  if (!Finite(state.currentMax)) {
    const InputSet bank = Of(Input::U, Input::L, Input::C);
    problems.Add(MostExtreme(p, bank), bank,
                 "the peak current 1000*U*sqrt(C/L) is beyond the range of numbers");
    return;
  }
  if (!Finite(state.bzFlux)) {
    problems.Add(MostExtreme(p, kFieldInputs), kFieldInputs,
                 "the frozen-in flux R^2*Bz is beyond the range of numbers");
    return;
  }
  InitializeState(p, state);
  const struct {
    Input z;
    double neLike;
  } charges[] = {{Input::Z1nuc, state.neLikeTemperature1},
                 {Input::Z2nuc, state.neLikeTemperature2}};
  for (const auto& c : charges) {
    if (!Finite(c.neLike)) {
      problems.Add(c.z, 0, "the Ne-like temperature 0.00065*%s^4 is beyond the range of numbers",
                   InputName(c.z));
      return;
    }
  }
  if (!Finite(state.current) || !Finite(state.capacitorVoltage)) {
    problems.Add(Input::t0, kCurrentInputs,
                 "the current at t0, CURmax*sin(t0*omega), is not a number (omega = "
                 "1/sqrt(L*C) = %g /s)",
                 state.omega);
    return;
  }
  if (!CheckGasDensity(p, state, problems)) return;
  if (!CheckLineDensity(state, problems)) return;
}

// The first row of the run, tried on the scratch record as the run steps it. A set whose
// run cannot write a single row is refused.
void CheckFirstRow(const PinchParameters& p, PinchState& state, Problems& problems) {
  const PinchState start = state;
  const StepStatus status = StepInterval(p, state, p.im);
  if (!status.ok()) problems.Add(FirstRowProblem(p, start, state, status));
}

}  // namespace

ParameterProblem FirstRowProblem(const PinchParameters& params, const PinchState& start,
                                 const PinchState& after, const StepStatus& status) {
  if (after.stepInInterval <= 1) return DiagnoseFirstStep(params, start, after, status);
  return DiagnoseFirstRow(params, after.stepInInterval, status);
}

std::vector<ParameterProblem> ValidateParametersBeforeTheRun(const PinchParameters& params,
                                                             PinchState* start) {
  std::vector<ParameterProblem> list;
  Problems problems(params, list);
  CheckSingleValues(params, problems);
  CheckCombinations(params, problems);
  if (!problems.empty()) return list;
  PinchState scratch;
  CheckDerived(params, scratch, problems);
  if (list.empty()) *start = scratch;
  return list;
}

std::vector<ParameterProblem> ValidateParameters(const PinchParameters& params) {
  PinchState scratch;
  std::vector<ParameterProblem> list = ValidateParametersBeforeTheRun(params, &scratch);
  if (!list.empty()) return list;
  Problems problems(params, list);
  CheckFirstRow(params, scratch, problems);
  return list;
}

}  // namespace micropinch
