// The length of the chain of dependent operations through whole runs of the three
// setups of the step benchmark (bench/model_step_bench.cpp), in cycles of the processor
// it runs on: the floor of a step. The model's own step is compiled here once more with
// every double a traced value: its number and the cycle at which it is ready (the
// latest of its operands' plus the operation's latency). State read from memory costs
// nothing here, nor do predicted branches (MaxReal and MinReal included).
//
//     step_chain                 the costs measured here (tools/machine_probe.cpp)
//     step_chain add mul div sqrt exp divBusy sqrtBusy select window
//
// The costs: the latencies in cycles, the cycles a division or a square root keeps the
// one divider that they share, the latency of MaxReal and MinReal (0: predicted
// branches; 2: maxsd/minsd, which wait for both operands), and the reorder window in
// traced operations (0: unbounded). Measured, the window is the reorder buffer's
// entries over kInstructionsPerOperation. For each setup it gives the hard bound, which
// no processor with these latencies and this divider can beat (the chain alone with a
// divider for every division, and the divider's own busy cycles, the larger of the
// two), and the floor, the chain with the one shared divider and the window: an
// operation starts no sooner than the one `window` operations before it has retired,
// and a division takes the first gap of the divider at or after its operands are
// ready. Only the divisions that the compiled code makes count as divisions: one by a
// constant power of two is a multiplication.
#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "machine_probe.h"

namespace step_chain {

struct Latencies {
  double add = 2, mul = 3, div = 13, sqrt = 20, exp = 63, divBusy = 5.6, sqrtBusy = 10.6,
         select = 0, window = 0;
} lat;
// The divider's busy stretches, start to end: an operation takes the first gap at or
// after the cycle its operands are ready (out of order, as the scheduler does).
std::map<double, double> dividerBusy;
long divisions = 0, roots = 0;
double latest = 0;    // the latest cycle any value was ready
int latestNode = -1;  // and the operation that made it

// Each operation: its kind and the operand that was ready last (its place on the chain).
struct Node {
  char kind;
  int from;
};
std::vector<Node> nodes;

struct Traced {
  double v = 0, t = 0;
  int node = -1;
  constexpr Traced() = default;
  template <class N, class = std::enable_if_t<std::is_arithmetic_v<N>>>
  constexpr Traced(N value) : v(static_cast<double>(value)) {}  // a constant: ready at once
  Traced(double value, double ready, char kind, int from) : v(value), t(ready) {
    node = static_cast<int>(nodes.size());
    nodes.push_back({kind, from});
    if (ready > latest) latest = ready, latestNode = node;
  }
  explicit operator bool() const { return v != 0; }
};

// The operand that was ready last, whose chain the result continues.
int Later(const Traced& a, const Traced& b) {
  return a.t >= b.t ? a.node : b.node;
}
// The reorder window: an operation starts no sooner than the one `window` operations
// before it has retired (in order, once it and all before it are done).
std::vector<double> retired;  // per operation of the run
double WindowOpen() {
  const size_t n = retired.size();
  return lat.window > 0 && n >= static_cast<size_t>(lat.window)
             ? retired[n - static_cast<size_t>(lat.window)]
             : 0.0;
}
Traced Done(double value, double ready, char kind, int from) {
  retired.push_back(std::max(ready, retired.empty() ? 0.0 : retired.back()));
  return {value, ready, kind, from};
}
Traced Op(double value, double inputs, double latency, char kind, int from) {
  return Done(value, std::max(inputs, WindowOpen()) + latency, kind, from);
}
Traced operator+(Traced a, Traced b) {
  return Op(a.v + b.v, std::max(a.t, b.t), lat.add, '+', Later(a, b));
}
Traced operator-(Traced a, Traced b) {
  return Op(a.v - b.v, std::max(a.t, b.t), lat.add, '+', Later(a, b));
}
Traced operator*(Traced a, Traced b) {
  return Op(a.v * b.v, std::max(a.t, b.t), lat.mul, '*', Later(a, b));
}
Traced Divided(double value, double ready, double latency, double busy, char kind, int from) {
  ++(kind == '/' ? divisions : roots);
  ready = std::max(ready, WindowOpen());
  double start = ready;
  auto next = dividerBusy.upper_bound(start);
  if (next != dividerBusy.begin() && std::prev(next)->second > start)
    start = std::prev(next)->second;
  while (next != dividerBusy.end() && next->first < start + busy) start = next->second, ++next;
  if (busy > 0) dividerBusy[start] = start + busy;
  while (dividerBusy.size() > 4096) dividerBusy.erase(dividerBusy.begin());
  return Done(value, start + latency, start > ready ? (kind == '/' ? 'd' : 'r') : kind, from);
}
// A constant power of two as the divisor: the compiler multiplies by its inverse, which
// is exact (x / 2.0 is x * 0.5), so the division never reaches the divider.
bool PowerOfTwoConstant(const Traced& b) {
  int exponent = 0;
  return b.node < 0 && std::isfinite(b.v) && std::frexp(b.v, &exponent) == 0.5 &&
         std::abs(exponent) < 1000;
}
Traced operator/(Traced a, Traced b) {
  if (PowerOfTwoConstant(b)) return Op(a.v / b.v, a.t, lat.mul, '*', a.node);
  return Divided(a.v / b.v, std::max(a.t, b.t), lat.div, lat.divBusy, '/', Later(a, b));
}
Traced operator-(Traced a) {
  return Op(-a.v, a.t, 1, '-', a.node);  // a sign flip: one cycle
}
Traced& operator+=(Traced& a, Traced b) {
  return a = a + b;
}
Traced& operator-=(Traced& a, Traced b) {
  return a = a - b;
}
Traced& operator*=(Traced& a, Traced b) {
  return a = a * b;
}
bool operator<(Traced a, Traced b) {
  return a.v < b.v;
}
bool operator>(Traced a, Traced b) {
  return a.v > b.v;
}
bool operator<=(Traced a, Traced b) {
  return a.v <= b.v;
}
bool operator>=(Traced a, Traced b) {
  return a.v >= b.v;
}
bool operator==(Traced a, Traced b) {
  return a.v == b.v;
}
bool operator!=(Traced a, Traced b) {
  return a.v != b.v;
}

Traced TracedExp(Traced x) {
  const double clamped = std::clamp(x.v, -1400.0, 1400.0);
  return Op(x.v == 0 ? 1.0 : static_cast<double>(std::exp(static_cast<long double>(clamped))), x.t,
            x.v == 0 ? 0 : lat.exp, 'e', x.node);
}
Traced TracedSelect(Traced a, Traced b, bool first) {
  const Traced& chosen = first ? a : b;
  if (lat.select == 0) return chosen;  // a predicted branch: the chosen value as it is
  return Op(chosen.v, std::max(a.t, b.t), lat.select, 'm', Later(a, b));
}

}  // namespace step_chain

using namespace step_chain;  // NOLINT: the tool is this one file

namespace std {
Traced sqrt(Traced a) {
  return Divided(std::sqrt(a.v), a.t, lat.sqrt, lat.sqrtBusy, 'q', a.node);
}
Traced fabs(Traced a) {
  return Op(std::fabs(a.v), a.t, 1, '|', a.node);
}
bool isfinite(Traced a) {
  return std::isfinite(a.v);
}
Traced log(Traced a) {
  return Op(std::log(a.v), a.t, 50, 'f', a.node);
}
Traced sin(Traced a) {
  return Op(std::sin(a.v), a.t, 50, 'f', a.node);
}
Traced cos(Traced a) {
  return Op(std::cos(a.v), a.t, 50, 'f', a.node);
}
// The damped circuit of the initial conditions (a bank with a resistance).
Traced exp(Traced a) {
  return TracedExp(a);
}
Traced expm1(Traced a) {
  return Op(std::expm1(a.v), a.t, lat.exp, 'e', a.node);
}
}  // namespace std

// The model's doubles become traced values (clang warns of a keyword made a macro).
#ifdef __clang__
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define double Traced
#define micropinch traced_model
#include "../src/model/damped_circuit.cpp"
#include "../src/model/initial_conditions.cpp"
#include "../src/model/radiation.cpp"
#include "../src/model/step_interval.cpp"
#include "../src/model/time_step.cpp"
#include "model/example_setups.h"
#include "model/initial_conditions.h"
#include "model/step_interval.h"
#include "model/time_step.h"
#undef micropinch
#undef double

namespace {

struct Chain {
  long steps = 0;
  double cycles = 0;
  std::string path;          // the kinds of operation on the critical chain, per step
  std::string divider;       // the divisions and roots a step and the divider's busy cycles
  double dividerCycles = 0;  // the divider's busy cycles a step
};

Chain RunToStop(const traced_model::PinchParameters& params) {
  latest = 0, latestNode = -1;
  nodes.clear(), retired.clear();
  divisions = 0, roots = 0;
  traced_model::PinchState s;
  traced_model::ComputeEscapeLogFactor(s);
  traced_model::DeriveMixtureAndCircuit(params, s);
  traced_model::InitializeState(params, s);
  const double begin = latest;
  const long divisionsBefore = divisions, rootsBefore = roots;
  const int beginNode = static_cast<int>(nodes.size());
  dividerBusy.clear();
  long steps = 0;
  traced_model::StepStatus status;
  do status = traced_model::StepInterval(params, s, 1000, [&steps](const auto&) { ++steps; });
  while (status.ok() && s.stopCode == 0);
  // The operations on the chain, counted back from the last one to the start of the run.
  const int first = beginNode;
  int counts[128] = {};
  for (int n = latestNode; n > first; n = nodes[static_cast<size_t>(n)].from)
    ++counts[static_cast<unsigned char>(nodes[static_cast<size_t>(n)].kind)];
  std::string path;
  const char* names[] = {"+ add",         "* multiply",
                         "/ divide",      "d divide after the divider",
                         "q root",        "r root after the divider",
                         "e exponential", "m max/min",
                         "| fabs",        "- negation"};
  for (const char* name : names) {
    if (counts[static_cast<unsigned char>(name[0])] == 0) continue;
    char text[64];
    std::snprintf(text, sizeof text, "  %.2f %s",
                  counts[static_cast<unsigned char>(name[0])] / static_cast<double>(steps),
                  name + 2);
    path += text;
  }
  const double perStep = 1.0 / static_cast<double>(steps);
  char divider[160];
  std::snprintf(divider, sizeof divider,
                "; %.1f divisions and %.1f roots a step keep the divider %.0f cycles",
                static_cast<double>(divisions - divisionsBefore) * perStep,
                static_cast<double>(roots - rootsBefore) * perStep,
                (static_cast<double>(divisions - divisionsBefore) * lat.divBusy +
                 static_cast<double>(roots - rootsBefore) * lat.sqrtBusy) *
                    perStep);
  return {steps, latest - begin, path, divider,
          (static_cast<double>(divisions - divisionsBefore) * lat.divBusy +
           static_cast<double>(roots - rootsBefore) * lat.sqrtBusy) *
              perStep};
}

}  // namespace

namespace {

// Instructions of the compiled step per traced operation (callgrind: 1040 instructions
// of a trapped iron step, which traces 346 operations), to turn the reorder buffer's
// entries into traced operations.
constexpr double kInstructionsPerOperation = 3.0;

struct Figures {
  Chain chain;
  double dividerCycles;  // the divider's busy cycles a step
};

Figures Run(const traced_model::PinchParameters& params, const Latencies& costs) {
  lat = costs;
  const Chain c = RunToStop(params);
  return {c, c.dividerCycles};
}

}  // namespace

int main(int argc, char** argv) {
  Latencies costs;
  if (argc > 1) {
    double* fields[] = {&costs.add,     &costs.mul,      &costs.div,    &costs.sqrt,  &costs.exp,
                        &costs.divBusy, &costs.sqrtBusy, &costs.select, &costs.window};
    for (int i = 1; i < argc && i <= 9; ++i) *fields[i - 1] = std::atof(argv[i]);
  } else {
    const MachineCosts m = ProbeMachine();
    costs.add = m.add, costs.mul = m.mul, costs.div = m.div, costs.sqrt = m.sqrt;
    costs.exp = m.exp, costs.divBusy = m.divBusy, costs.sqrtBusy = m.sqrtBusy;
    costs.window = m.reorderEntries / kInstructionsPerOperation;
    std::printf("processor: %s\n", ProcessorName().c_str());
    std::printf(
        "measured here: %.2f cycles a nanosecond; a reorder buffer of %.0f entries, a window of"
        " %.0f traced operations at %.1f instructions each\n",
        m.cyclesPerNanosecond, m.reorderEntries, costs.window, kInstructionsPerOperation);
  }
  std::printf(
      "costs: add %.2f, multiply %.2f, divide %.2f, square root %.2f, exponential %.1f;"
      " the divider busy %.2f / %.2f; MaxReal/MinReal %g; window %.0f operations\n",
      costs.add, costs.mul, costs.div, costs.sqrt, costs.exp, costs.divBusy, costs.sqrtBusy,
      costs.select, costs.window);
  const struct {
    const char* name;
    traced_model::PinchParameters params;
  } setups[] = {{"deuterium focus", traced_model::DeuteriumFocusSetup()},
                {"iron vacuum spark", traced_model::IronVacuumSparkSetup()},
                {"trapped iron lines", traced_model::TrappedIronSetup()}};
  for (const auto& setup : setups) {
    Latencies alone = costs;  // a divider for every division, no window
    alone.divBusy = alone.sqrtBusy = 0, alone.window = 0;
    const Figures chainAlone = Run(setup.params, alone);
    const Figures floor = Run(setup.params, costs);
    const double steps = static_cast<double>(floor.chain.steps);
    const double chain = chainAlone.chain.cycles / steps;
    std::printf(
        "%-20s %5ld steps, %.0f operations a step\n"
        "  hard bound %.1f cycles a step (the chain alone %.1f, the divider alone %.1f)%s\n"
        "  the chain alone:%s\n"
        "  floor %.1f cycles a step (one shared divider, the window)\n",
        setup.name, floor.chain.steps, static_cast<double>(nodes.size()) / steps,
        std::max(chain, floor.dividerCycles), chain, floor.dividerCycles,
        floor.chain.divider.c_str(), chainAlone.chain.path.c_str(), floor.chain.cycles / steps);
  }
}
