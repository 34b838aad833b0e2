#pragma once

#include <cstdint>
#include <string>

#include "model/pinch_parameters.h"

namespace micropinch {

// The parameters that a refusal of a parameter set can name, in menu order, and sets of
// them: the inputs that a derived value or a quantity of the first step comes from.
// Out and the window limits T1low ... T2up are not among them: no value of theirs leaves
// the model undefined.
enum class Input : uint8_t {
  Z1nuc,
  A1,
  mb1,
  ksi1,
  Z2nuc,
  A2,
  mb2,
  ksi2,  // page 1
  P,
  H,
  R,
  U,
  L,
  C,
  ALF,
  im,
  Bz,  // page 2
  Rdist,
  Rs,
  t0,  // page 3
};
inline constexpr int kInputCount = 20;

using InputSet = uint32_t;

constexpr InputSet Of(Input input) {
  return InputSet{1} << static_cast<int>(input);
}
template <typename... More>
constexpr InputSet Of(Input first, More... more) {
  return Of(first) | Of(more...);
}

// Groups of inputs that the quantities of the first step share.
inline constexpr InputSet kAbundances = Of(Input::mb1, Input::ksi1, Input::mb2, Input::ksi2);
// The mean atom mass m.
inline constexpr InputSet kMassInputs = kAbundances | Of(Input::A1, Input::A2);
// The gas density at the shell's inner edge, with which the shell starts.
inline constexpr InputSet kGasInputs = kAbundances | Of(Input::P, Input::Rs, Input::Rdist);
// The ions and electrons per cm: the gas density over the shell's cross-section.
inline constexpr InputSet kLineDensityInputs = kGasInputs | Of(Input::R);
// The current at the start, from the undamped circuit at t0.
inline constexpr InputSet kCurrentInputs = Of(Input::U, Input::L, Input::C, Input::t0);
inline constexpr InputSet kFieldInputs = Of(Input::Bz, Input::R);
inline constexpr InputSet kChargeInputs = Of(Input::Z1nuc, Input::Z2nuc);
inline constexpr InputSet kAllInputs = (InputSet{1} << kInputCount) - 1;

// The menu name, e.g. "ksi1".
const char* InputName(Input input);

// The value as the parameter set stores it (t0 in s).
double InputValue(const PinchParameters& params, Input input);

// "P = 3 torr", "t0 = 1.5e-06 s", "mb1 = 2": the value as stored, with its unit.
std::string NameWithValue(const PinchParameters& params, Input input);

// "Rs = 0.5 cm, Rdist = 0.003 cm": `first`, then the other members of `inputs` in menu
// order, each with its value.
std::string NamesWithValues(const PinchParameters& params, Input first, InputSet inputs);

// "P, mb1, ksi1": the names of the set in menu order.
std::string InputNames(InputSet inputs);

// The member of a non-empty set whose value lies the most decades away from 1 in the
// unit the menu shows it in (t0 in us), zero counting as 1; the first in menu order of
// equals. The units make ordinary values of every parameter lie within a few decades
// of 1, so an overflow or underflow in a quantity is most likely the doing of this one.
Input MostExtreme(const PinchParameters& params, InputSet inputs);

}  // namespace micropinch
