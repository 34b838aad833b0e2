#pragma once

#include <string>
#include <vector>

#include "model/pinch_parameters.h"
#include "model/pinch_state.h"
#include "model/step_status.h"

namespace micropinch {

// One reason why a parameter set leaves the model undefined.
struct ParameterProblem {
  std::string parameter;  // menu name of the parameter most likely to blame, e.g. "L"
  // Begins with that parameter and its value as stored, then the other inputs the reason
  // comes from, e.g. "L = 0 nH: the circuit needs an inductance (L*C > 0 for
  // 1/sqrt(L*C))" or "Rs = 0.5 cm, Rdist = 0.003 cm: the gas density at the shell's inner
  // edge ... is 8.8e-56 cm-3, which the table shows as zero".
  std::string message;
};

// Every problem of the set that would make the derived constants, the initial state or
// the first row of the run undefined (divisions by zero, roots of negative numbers,
// values that are not finite, densities that the table would show as zero), or that
// would give no result at all (im below 1). The checks of single values and of pairs
// come first, all of them at once (the single values in menu order, then the pairs);
// only a set that passes them has its derived constants, its initial state and then
// its first row (im steps, or up to a stop) computed, and the first of these that
// fails is named with the inputs it comes from. Empty when the set can be run. Sets
// that are physically odd but computable pass. Out and the window limits T1low ...
// T2up are not checked: any value of theirs leaves the model defined.
std::vector<ParameterProblem> ValidateParameters(const PinchParameters& params);

// ValidateParameters without its last check, the first row, for a caller that steps the
// run itself (the fit's model runs), so that the first row's steps are made once: when
// the list is empty, *start is the state the run begins from (the escape factor, the
// derived constants, the initial state), and a step of the run's first row that fails
// is named by FirstRowProblem as ValidateParameters names it.
std::vector<ParameterProblem> ValidateParametersBeforeTheRun(const PinchParameters& params,
                                                             PinchState* start);

// The problem of a set whose run failed in its first row: `start` is the state the run
// began from, `after` the state that the failed step (after.stepInInterval, counted
// from 1 in the row) left, `status` its failure. REQUIRES: !status.ok().
ParameterProblem FirstRowProblem(const PinchParameters& params, const PinchState& start,
                                 const PinchState& after, const StepStatus& status);

}  // namespace micropinch
