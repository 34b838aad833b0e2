/*
 * Turns the inputs behind a refused parameter set into message text and picks the one to blame. An
 * enumerator's number serves at once as table row, bit position in a set and loop index, so
 * counting upward yields menu order. Values are read from the parameter set passed in, and nothing
 * is kept between calls.
 */
#include "model/parameter_inputs.h"

#include <cmath>

#include "model/classic_format.h"

namespace micropinch {

namespace {

struct InputInfo {
  const char* name;
  const char* unit;  // with its leading blank; empty for a pure number
};

// Rows must stand in the enumerators' order: one moved alone would put wrong names and units into
// the messages.
constexpr InputInfo kInputs[kInputCount] = {
    {"Z1nuc", ""}, {"A1", ""},   {"mb1", ""},      {"ksi1", ""},   {"Z2nuc", ""},
    {"A2", ""},    {"mb2", ""},  {"ksi2", ""},     {"P", " torr"}, {"H", " cm"},
    {"R", " cm"},  {"U", " kV"}, {"L", " nH"},     {"C", " uF"},   {"ALF", ""},
    {"im", ""},    {"Bz", " G"}, {"Rdist", " cm"}, {"Rs", " cm"},  {"t0", " s"},
};

bool Contains(InputSet inputs, int index) {
  return (inputs >> index) & 1u;
}

}  // namespace

const char* InputName(Input input) {
  return kInputs[static_cast<int>(input)].name;
}

double InputValue(const PinchParameters& p, Input input) {
  switch (input) {
    case Input::Z1nuc:
      return p.Z1nuc;
    case Input::A1:
      return p.A1;
    case Input::mb1:
      return p.mb1;
    case Input::ksi1:
      return p.ksi1;
    case Input::Z2nuc:
      return p.Z2nuc;
    case Input::A2:
      return p.A2;
    case Input::mb2:
      return p.mb2;
    case Input::ksi2:
      return p.ksi2;
    case Input::P:
      return p.P;
    case Input::H:
      return p.H;
    case Input::R:
      return p.R;
    case Input::U:
      return p.U;
    case Input::L:
      return p.L;
    case Input::C:
      return p.C;
    case Input::ALF:
      return p.ALF;
    case Input::im:
      return p.im;
    case Input::Bz:
      return p.Bz;
    case Input::Rdist:
      return p.Rdist;
    case Input::Rs:
      return p.Rs;
    case Input::t0:
      return p.t0;
  }
  // Reached only with a number that is no enumerator.
  return 0;
}

std::string NameWithValue(const PinchParameters& params, Input input) {
  const InputInfo& info = kInputs[static_cast<int>(input)];
  char text[80];
  FormatClassic(text, sizeof text, "%s = %g%s", info.name, InputValue(params, input), info.unit);
  return text;
}

std::string NamesWithValues(const PinchParameters& params, Input first, InputSet inputs) {
  std::string text = NameWithValue(params, first);
  for (int i = 0; i < kInputCount; ++i) {
    // `first` already leads the text; it need not belong to the set, so an empty set gives `first`
    // alone.
    if (Contains(inputs, i) && i != static_cast<int>(first))
      text += ", " + NameWithValue(params, static_cast<Input>(i));
  }
  return text;
}

std::string InputNames(InputSet inputs) {
  std::string text;
  for (int i = 0; i < kInputCount; ++i) {
    if (!Contains(inputs, i)) continue;
    if (!text.empty()) text += ", ";
    text += kInputs[i].name;
  }
  return text;
}

Input MostExtreme(const PinchParameters& params, InputSet inputs) {
  int best = -1;
  // Below every distance, so a member 0 decades away still replaces the start.
  double bestDecades = -1;
  for (int i = 0; i < kInputCount; ++i) {
    if (!Contains(inputs, i)) continue;
    const Input input = static_cast<Input>(i);
    double shown = std::fabs(InputValue(params, input));
    // 1.5e-06 s becomes 1.5, about 0.18 decades from 1 instead of 5.8.
    if (input == Input::t0) shown *= 1e6;
    // Without the test, zero would give an infinite distance and win. NaN fails it too and counts
    // as 0 decades, while an infinite value beats every finite one.
    const double decades = shown > 0 ? std::fabs(std::log10(shown)) : 0.0;
    // Strictly greater, so the earlier of two equals stays.
    if (decades > bestDecades) {
      best = i;
      bestDecades = decades;
    }
  }
  return static_cast<Input>(best < 0 ? 0 : best);
}

}  // namespace micropinch
