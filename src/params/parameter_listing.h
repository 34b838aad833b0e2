#pragma once

#include "console/text_stream.h"
#include "model/pinch_parameters.h"
#include "model/pinch_state.h"

namespace micropinch {

// The parameter tables of the three menu pages: a label row, a value row and the
// closing lines. The menu shows them on the console; the run copies them to the
// printer or the results file before the first table row.

inline constexpr const char* kSeparatorLine =
    "_______________________________________________________________________________";

void ListMixtureParameters(TextStream& out, const PinchParameters& params);
void ListSetupParameters(TextStream& out, const PinchParameters& params);
// Also writes the derived circuit values (quarter period, peak current, particles
// per cm), from the state as the setup page left it.
void ListProgramParameters(TextStream& out, const PinchParameters& params, const PinchState& state);

// Particles per cm of a column of radius R with the density falling as exp(-r/Rdist)
// from the axis, in cm^-1.
double TotalLinearDensity(const PinchParameters& params, const PinchState& state);

}  // namespace micropinch
