#pragma once

#include <string>

#include "inference/derived_quantities.h"
#include "studies/fit_report.h"

namespace micropinch {

// What the fit says about the plasma, for the fit's report and summary
// (FitReportExtras):
//   derived: [{name (the scan's column), unit, value (the fitted run's), low68, high68,
//   low95, high95 (null without used draws), numerical (the finer step's change; null
//   when its run was not made)}];
//   derived_draws: {draws, used, refused, outside_bounds, other_stop {reason: count},
//   seed, stop (the fitted run's stop, which the used draws share), marginals {name:
//   "normal" | "profile" | "uniform" | "held"}}.
// The summary: a line with the draws' counts, then a table of the quantities, each with
// its value and unit, its 68 % and 95 % intervals and its numerical change.
// Nothing for a result that was not computed; for a skipped one, a summary line saying
// why.
FitReportExtras DerivedReportExtras(const DerivedResult& derived);

// "draws 2000, used 1994: 6 outside the bounds, 0 refused by the model, 0 stopped
// otherwise": the counts in words.
std::string DrawCountsText(const DrawCounts& counts);

}  // namespace micropinch
