#include "model/parameter_validation.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "model/initial_conditions.h"
#include "model/numeric.h"
#include "model/pinch_state.h"
#include "model/state_helpers.h"
#include "model/time_step.h"

namespace micropinch {

namespace {

class Problems {
 public:
  explicit Problems(std::vector<ParameterProblem>& list) : list_(list) {}

  // Records a problem of `parameter`; `format` is a printf pattern for the message.
  void Add(const char* parameter, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char text[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    list_.push_back({parameter, text});
  }

  bool empty() const { return list_.empty(); }

 private:
  std::vector<ParameterProblem>& list_;
};

// Menu name, value and display unit of every real parameter the model computes with.
struct RealParameter {
  const char* name;
  double value;
  const char* unit;
};

void CheckFinite(const PinchParameters& p, Problems& problems) {
  const RealParameter reals[] = {
      {"Z1nuc", p.Z1nuc, ""}, {"A1", p.A1, ""},           {"ksi1", p.ksi1, ""},
      {"Z2nuc", p.Z2nuc, ""}, {"A2", p.A2, ""},           {"ksi2", p.ksi2, ""},
      {"P", p.P, " torr"},    {"H", p.H, " cm"},          {"R", p.R, " cm"},
      {"U", p.U, " kV"},      {"L", p.L, " nH"},          {"C", p.C, " uF"},
      {"ALF", p.ALF, ""},     {"Bz", p.Bz, " G"},         {"Rdist", p.Rdist, " cm"},
      {"Rs", p.Rs, " cm"},    {"t0", p.t0 * 1e6, " mks"},
  };
  for (const RealParameter& r : reals) {
    if (!std::isfinite(r.value)) {
      problems.Add(r.name, "%s = %g%s: the value must be a finite number", r.name, r.value, r.unit);
    }
  }
}

void CheckMixture(const PinchParameters& p, Problems& problems) {
  struct Component {
    const char* mbName;
    int mb;
    const char* aName;
    double a;
    const char* ksiName;
    double ksi;
    int index;
  };
  const Component components[] = {{"mb1", p.mb1, "A1", p.A1, "ksi1", p.ksi1, 1},
                                  {"mb2", p.mb2, "A2", p.A2, "ksi2", p.ksi2, 2}};
  for (const Component& c : components) {
    if (c.a < 0) {
      problems.Add(c.aName,
                   "%s = %g: the molecular mass must not be negative (the atom mass %s/%s enters "
                   "the anomalous collision rate under a square root)",
                   c.aName, c.a, c.aName, c.mbName);
    }
    if (c.mb <= 0) {
      problems.Add(c.mbName,
                   "%s = %d: a molecule of component %d must hold at least one atom (the atom "
                   "mass %s/%s is undefined); an absent component needs it too",
                   c.mbName, c.mb, c.index, c.aName, c.mbName);
    }
    if (c.ksi < 0) {
      problems.Add(c.ksiName, "%s = %g: an abundance must not be negative", c.ksiName, c.ksi);
    }
  }
}

void CheckSetup(const PinchParameters& p, Problems& problems) {
  if (!(p.P > 0)) {
    problems.Add("P", "P = %g torr: the gap must hold gas (P > 0); otherwise the densities are %s",
                 p.P, p.P == 0 ? "zero and the sound speed is undefined" : "negative");
  }
  if (!(p.H > 0)) {
    problems.Add("H",
                 "H = %g cm: the electrode distance must be positive (the axial loss rate is "
                 "2*cs/H)",
                 p.H);
  }
  if (!(p.R > 0)) {
    problems.Add("R", "R = %g cm: the initial radius of the column must be positive", p.R);
  }
  if (!(p.ALF > 0)) {
    problems.Add("ALF",
                 "ALF = %g: the aspect ratio of the neck must be positive (the neck length is "
                 "ALF*r, the neck loss rate 2*cs/(ALF*r))",
                 p.ALF);
  }
  if (p.L == 0) {
    problems.Add("L", "L = 0 nH: the circuit needs an inductance (L*C > 0 for 1/sqrt(L*C))");
  } else if (p.C == 0) {
    problems.Add("C", "C = 0 uF: the circuit needs a capacity (L*C > 0 for 1/sqrt(L*C))");
  } else if (p.L * p.C < 0) {
    const bool blameL = p.L < 0;
    problems.Add(blameL ? "L" : "C",
                 "%s = %g %s: inductance and capacity must have the same sign (L*C > 0 for "
                 "1/sqrt(L*C))",
                 blameL ? "L" : "C", blameL ? p.L : p.C, blameL ? "nH" : "uF");
  }
  if (!(p.Rdist > 0)) {
    problems.Add("Rdist",
                 "Rdist = %g cm: the fall-off radius of the gas density exp(-r/Rdist) must be "
                 "positive",
                 p.Rdist);
  }
  if (p.Rs < 0) {
    problems.Add("Rs",
                 "Rs = %g cm: the inner radius of the shell cannot be negative (0 is a fully "
                 "ionized column)",
                 p.Rs);
  } else if (p.R > 0 && p.Rs >= p.R) {
    problems.Add("Rs",
                 "Rs = %g cm: the ionized shell needs a thickness, its inner radius must be "
                 "below R = %g cm",
                 p.Rs, p.R);
  }
}

// Checks on the constants and the initial state made from a set whose single values are
// sound; `state` is a scratch record.
void CheckDerived(const PinchParameters& p, PinchState& state, Problems& problems) {
  ComputeEscapeLogFactor(state);
  DeriveMixtureAndCircuit(p, state);
  if (state.atomsPerMolecule == 0) {
    problems.Add("ksi1",
                 "ksi1 = %g, ksi2 = %g: the mixture holds no atoms (mb1*ksi1 + mb2*ksi2 = 0)",
                 p.ksi1, p.ksi2);
    return;
  }
  if (!(state.meanAtomMass > 0)) {
    const bool blame1 = state.atomFraction1 > 0 && !(state.atomMass1 > 0);
    problems.Add(blame1 ? "A1" : "A2",
                 "%s = %g: the gas would have no mass, so its thermal speed is undefined",
                 blame1 ? "A1" : "A2", blame1 ? p.A1 : p.A2);
    return;
  }
  // A component with Z = 10 keeps all its electrons below its Ne-like temperature
  // (6.5 eV); alone it leaves the 1 eV start without free electrons.
  const bool present1 = state.atomFraction1 > 0;
  const bool present2 = state.atomFraction2 > 0;
  if ((!present1 || p.Z1nuc == 10) && (!present2 || p.Z2nuc == 10)) {
    const bool blame1 = present1;
    problems.Add(blame1 ? "Z1nuc" : "Z2nuc",
                 "%s = 10: a neon-like component keeps all its electrons below 6.5 eV, so the "
                 "gas has no free electrons after the first step; mix in hydrogen or deuterium",
                 blame1 ? "Z1nuc" : "Z2nuc");
    return;
  }
  if (!(state.omega < std::numeric_limits<double>::infinity())) {
    problems.Add("L",
                 "L = %g nH, C = %g uF: L*C is too small for the circuit frequency 1/sqrt(L*C)",
                 p.L, p.C);
    return;
  }
  InitializeState(p, state);
  if (!(state.ionDensity > 0)) {
    if (state.axisDensity > 0) {
      problems.Add("Rs",
                   "Rs = %g cm: the gas density exp(-Rs/Rdist) at the shell's inner edge is "
                   "zero (Rdist = %g cm)",
                   p.Rs, p.Rdist);
    } else {
      problems.Add("P", "P = %g torr: the gas density at the axis is zero", p.P);
    }
    return;
  }
  const RealParameter initial[] = {
      {"Bz", state.bzFlux, "the frozen-in flux R^2*Bz"},
      {"U", state.currentMax, "the peak current"},
      {"P", state.energy, "the initial energy per unit length"},
      {"P", state.electronDensity, "the initial electron density"},
      {"Z1nuc", state.neLikeTemperature1, "the Ne-like temperature 0.00065*Z1nuc^4"},
      {"Z2nuc", state.neLikeTemperature2, "the Ne-like temperature 0.00065*Z2nuc^4"},
  };
  for (const RealParameter& v : initial) {
    if (!std::isfinite(v.value)) {
      problems.Add(v.name, "%s is too large: %s is not a finite number", v.name, v.unit);
      return;
    }
  }
  // Last resort: a first step that is undefined for a reason not caught above.
  const StepStatus first = AdvanceStep(p, state);
  if (!first.ok()) {
    problems.Add("", "the first step of the run is undefined: %s", first.Message().c_str());
  }
}

}  // namespace

std::vector<ParameterProblem> ValidateParameters(const PinchParameters& params) {
  std::vector<ParameterProblem> list;
  Problems problems(list);
  CheckFinite(params, problems);
  if (!problems.empty()) return list;
  CheckMixture(params, problems);
  CheckSetup(params, problems);
  if (!problems.empty()) return list;
  PinchState scratch;
  CheckDerived(params, scratch, problems);
  return list;
}

}  // namespace micropinch
