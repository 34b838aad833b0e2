#pragma once

#include <string>

#include "figures/figure.h"
#include "studies/current_fit.h"
#include "studies/current_trace.h"
#include "studies/fit_report.h"
#include "studies/scope_record.h"

namespace micropinch {

// The figure of a fit, for a notebook or a paper. Above: the whole measured record as
// dots on a thin line, the fit's window shaded, the fitted model's current over the
// record (its run again, the model's time moved by the fitted shift), the measured dip
// and the model's stop (its pinch) as dashed lines. Below, sharing the time axis: the
// residual, measured minus model, at every point where the model has a current, in the
// current axis' unit (the window's points in colour, the others grey); its scale spans
// the window's residuals. Beside them the legend: what each line is, the fitted values
// with their 1-sigma uncertainties, the RMS. The title names the trace's file. Axes in
// prefixed units (kA, µs) with round ticks. Series longer than a few thousand points
// are thinned (series_thinning.h). A fit whose comparison has a gain or an offset
// (FitResult::gain, offset) compared the model with gain x measured - offset: the record,
// its dip and the residual are drawn so, and the legend says by which gain and offset.
//
// `traceName` is the file's name as the title shows it (its last component is taken).
Figure FitFigure(const CurrentTrace& trace, const FitResult& result, const std::string& traceName);

// The figure of a fit to a record of dI/dt (record.kind TraceKind::kDerivative; `trace` the
// current integrated from it, on which the fit ran): the same with a third panel between
// the current and the residual, sharing the time axis, the window shaded: the measured
// dI/dt (the record's, its baseline taken off, times the gain) as dots on a thin line
// over the whole record, and the fitted model current's dI/dt over it: the comparison's
// (`derivative`, CompareDerivatives, what the report compares) in the window, the same
// central differences of the model's current at the record's times outside it. Its unit
// is a prefixed current per the time axis' unit (kA/µs beside µs, A/ns beside ns), the
// prefix chosen as ScaleAxis chooses it. The legend names both and gives the dI/dt's RMS.
// A record of the current gets the figure above.
Figure FitFigure(const CurrentTrace& trace, const FitResult& result, const std::string& traceName,
                 const RecordInfo& record, const DerivativeComparison& derivative);

// A fitted value with its uncertainty to two significant digits of the uncertainty:
// "L = 120.03 ± 0.17 nH"; "(sigma not determined)" without one, "(on a bound)" at one.
std::string FittedValueText(const FittedParameter& p);

}  // namespace micropinch
