#include "support/state_trace.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "model/step_interval.h"
#include "model/time_step.h"

namespace micropinch {

namespace {

// splitmix64: a small generator whose sequence is the same on every host.
struct Generator {
  uint64_t x;
  uint64_t Next() {
    uint64_t z = (x += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1p-53; }  // [0, 1)
  // v times a factor from 1/f to f, even on a log scale.
  double Scaled(double v, double f) { return v * std::exp((2.0 * Uniform() - 1.0) * std::log(f)); }
  bool OneIn(int n) { return Next() % static_cast<uint64_t>(n) == 0; }
};

uint64_t Mix(uint64_t hash, const void* bytes, size_t n) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) hash = (hash ^ b[i]) * 0x100000001b3u;
  return hash;
}

template <class T>
uint64_t MixValue(uint64_t hash, T v) {
  return Mix(hash, &v, sizeof v);
}

}  // namespace

PinchParameters VariedSetup(int index) {
  const int kind = index % 3;
  PinchParameters p = kind == 0   ? DeuteriumFocusSetup()
                      : kind == 1 ? IronVacuumSparkSetup()
                                  : TrappedIronSetup();
  if (index < 3) return p;
  Generator g{static_cast<uint64_t>(index) * 0x2545f4914f6cdd1du + 1};
  // One run in five far from the setup, towards the runs that stop on a reversed
  // current or leave the state undefined.
  const double far = g.OneIn(5) ? 1000.0 : 1.0;
  p.P = g.Scaled(p.P, 3.0 * far);
  p.U = g.Scaled(p.U, 1.6 * std::sqrt(far));
  p.L = g.Scaled(p.L, 2.0 * far);
  p.C = g.Scaled(p.C, 2.0 * far);
  p.R = g.Scaled(p.R, 1.5);
  p.H = g.Scaled(p.H, 1.5);
  p.ALF = g.Scaled(p.ALF, 2.0);
  p.Rdist = g.Scaled(p.Rdist, 2.0);
  // The shell: none (the column stage from the start), or up to 0.9 of the radius.
  p.Rs = g.OneIn(4) ? 0.0 : 0.9 * g.Uniform() * p.R;
  // An axial field in a third of the runs, of either sign.
  if (g.OneIn(3)) p.Bz = (2.0 * g.Uniform() - 1.0) * 5000.0;
  // The second component: another heavy element, or the first again (both light).
  static constexpr struct {
    double Z, A;
    int16_t mb;
  } kElements[] = {{1, 4, 2}, {2, 4, 1}, {10, 20, 1}, {18, 40, 1}, {22, 48, 1}, {26, 56, 1}};
  if (g.OneIn(3)) {
    const auto& e = kElements[g.Next() % std::size(kElements)];
    p.Z2nuc = e.Z, p.A2 = e.A, p.mb2 = e.mb;
  }
  if (p.ksi2 > 0.0 || g.OneIn(4)) {
    const double share = g.OneIn(5) ? 0.0 : std::exp(-8.0 * g.Uniform());
    p.ksi2 = share, p.ksi1 = 1.0 - share;
  }
  // The components the other way round in one run in six: a heavy first component.
  if (g.OneIn(6)) {
    std::swap(p.Z1nuc, p.Z2nuc), std::swap(p.A1, p.A2), std::swap(p.mb1, p.mb2);
    std::swap(p.ksi1, p.ksi2);
  }
  p.im = static_cast<int16_t>(1 + g.Next() % 20);
  if (g.OneIn(4)) p.t0 = g.Uniform() * 2e-7;
  // The bank's resistance in one run in four, up to 20 mOhm.
  if (g.OneIn(4)) p.R0 = 20.0 * g.Uniform();
  p.T1low = g.Scaled(p.T1low, 4.0), p.T1up = p.T1low * g.Scaled(3.0, 2.0);
  p.T2low = g.Scaled(p.T2low, 4.0), p.T2up = p.T2low * g.Scaled(10.0, 3.0);
  return p;
}

uint64_t HashState(const PinchState& s, uint64_t h) {
  // Every field, in the order of the record; a field added to the record must be added
  // here (the size check below reminds of it). Not hashed: neLikeRatio1 and 2, the
  // quotients that the temperature iteration keeps for the next step (no results; the
  // hashes come from the step before it kept them).
  static_assert(sizeof(PinchState) == 784, "a field of PinchState is not hashed");
  const double constants[] = {s.atomsPerMolecule,
                              s.atomFraction1,
                              s.atomFraction2,
                              s.atomMass1,
                              s.atomMass2,
                              s.meanAtomMass,
                              s.axisDensity,
                              s.bzFlux,
                              s.escapeLogFactor,
                              s.caSwitchTemperature1,
                              s.caSwitchTemperature2,
                              s.neLikeTemperature1,
                              s.neLikeTemperature2,
                              s.liLikeTemperature1,
                              s.liLikeTemperature2,
                              s.omega,
                              s.currentMax,
                              s.capacitance,
                              s.circuitResistance,
                              s.time,
                              s.timeStep,
                              s.radius,
                              s.shellRadius,
                              s.velocity,
                              s.momentum,
                              s.linearIonDensity,
                              s.linearElectronDensity,
                              s.ionDensity,
                              s.electronDensity,
                              s.temperature,
                              s.meanCharge1,
                              s.meanCharge2,
                              s.energy,
                              s.kineticEnergy,
                              s.neckLength,
                              s.axialField,
                              s.pickupTemperature,
                              s.pickupDensity,
                              s.current,
                              s.capacitorVoltage,
                              s.inductance,
                              s.Qcoul,
                              s.Qan,
                              s.Qmag,
                              s.Qouf,
                              s.Qrad,
                              s.opticalDepth,
                              s.caRatio,
                              s.beta,
                              s.neTauIncrement,
                              s.neTauInterval,
                              s.radEnergy1,
                              s.radEnergy2,
                              s.windowTime1,
                              s.windowTime2,
                              s.neTau1,
                              s.neTau2,
                              s.thermalSpeed,
                              s.soundSpeed,
                              s.axialLossRate,
                              s.neckLossRate,
                              s.lossRate,
                              s.shellFrontSpeed,
                              s.driftRatio,
                              s.anomalousRate,
                              s.coulombRate,
                              s.conductivity,
                              s.electricField,
                              s.magneticForce,
                              s.pressure,
                              s.ohmicPower,
                              s.largestPower,
                              s.powerBalance,
                              s.momentumIncrement,
                              s.inductanceRate,
                              s.columnVoltage,
                              s.currentRate,
                              s.bremsPower,
                              s.linePower,
                              s.lineEnergy,
                              s.absorptionTime,
                              s.lineWidthSpeed,
                              s.photonPath,
                              s.escapeRadius,
                              s.boundElectrons};
  for (double v : constants) h = MixValue(h, std::bit_cast<uint64_t>(v));
  h = MixValue(h, s.stage);
  h = MixValue(h, s.stopCode);
  h = MixValue(h, s.stepInInterval);
  h = MixValue(h, s.temperaturePasses);
  h = MixValue(h, s.trappingMark);
  h = Mix(h, s.componentTrappingMarks, sizeof s.componentTrappingMarks);
  h = Mix(h, s.anomalousMark, std::strlen(s.anomalousMark));
  return h;
}

TracedRun TraceRun(const PinchParameters& params) {
  TracedRun run;
  if (!ValidateParameters(params).empty()) {
    run.refused = true;
    return run;
  }
  PinchState s;
  ComputeEscapeLogFactor(s);
  DeriveMixtureAndCircuit(params, s);
  InitializeState(params, s);
  uint64_t h = HashState(s, 0xcbf29ce484222325u);
  long steps = 0;
  StepStatus status;
  do {
    status = StepInterval(params, s, params.im, [&](const PinchState& state) {
      h = HashState(state, h);
      ++steps;
    });
    s.neTauInterval = 0;
  } while (status.ok() && s.stopCode == 0 && steps < kTracedStepLimit);
  if (!status.ok()) {
    // The failed step is not passed to afterStep: its state, its failure and value.
    h = HashState(s, h);
    h = MixValue(h, static_cast<int>(status.failure));
    h = MixValue(h, std::bit_cast<uint64_t>(status.value));
    ++steps;
  }
  run.steps = steps;
  run.hash = h;
  return run;
}

std::string TraceLine(int index, const TracedRun& run) {
  char line[80];
  if (run.refused) {
    std::snprintf(line, sizeof line, "%d refused", index);
  } else {
    std::snprintf(line, sizeof line, "%d %ld %016llx", index, run.steps,
                  static_cast<unsigned long long>(run.hash));
  }
  return line;
}

}  // namespace micropinch
