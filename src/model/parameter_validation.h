#pragma once

#include <string>
#include <vector>

#include "model/pinch_parameters.h"

namespace micropinch {

// One reason why a parameter set leaves the model undefined.
struct ParameterProblem {
  std::string parameter;  // menu name, e.g. "L"; empty when no single parameter is to blame
  std::string message;    // e.g. "L = 0 nH: the circuit needs an inductance (L*C > 0) ..."
};

// Every problem of the set that would make the derived constants, the initial state or
// the first step undefined (divisions by zero, roots of negative numbers, values that are
// not finite), in menu order; empty when the set can be run. Sets that are physically odd
// but computable pass. The window limits T1low ... T2up and Out, im are not checked: any
// value of theirs leaves the model defined.
std::vector<ParameterProblem> ValidateParameters(const PinchParameters& params);

}  // namespace micropinch
