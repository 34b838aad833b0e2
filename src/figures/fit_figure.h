#pragma once

#include <string>

#include "figures/figure.h"
#include "inference/derived_quantities.h"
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
// With `derived` (what the fit says about the plasma, inference/derived_quantities.h)
// that has draws: the model's current also as its 95 % and 68 % bands over the window
// (the draws' percentiles at each of the band's times), under the fitted curve, and in
// the residuals' panel as their distance from the fitted curve, where its scale shows
// them; in the legend the main quantities (least radius, largest temperature, radiated
// energy in the first window) with their 68 % intervals.
//
// `traceName` is the file's name as the title shows it (its last component is taken).
Figure FitFigure(const CurrentTrace& trace, const FitResult& result, const std::string& traceName,
                 const DerivedResult* derived = nullptr);

// The draws of two derived quantities against each other (the scan's column names), for
// a notebook: every used draw as a dot, the fitted run's values as a cross, the 68 %
// intervals of both as dashed lines; the legend says how many draws and which were not
// used. REQUIRES: derived.computed, both names among DerivedColumns().
Figure DerivedScatterFigure(const DerivedResult& derived, const std::string& xName,
                            const std::string& yName, const std::string& traceName);

// "min radius 1.6 (1.38 .. 1.87) 10⁻³ cm": a derived quantity's value and its 68 %
// interval in the column's unit as an axis shows it, with the column's words.
std::string DerivedValueText(const DerivedQuantity& q);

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
                 const RecordInfo& record, const DerivativeComparison& derivative,
                 const DerivedResult* derived = nullptr);

// A fitted value with its uncertainty to two significant digits of the uncertainty:
// "L = 120.03 ± 0.17 nH"; "(sigma not determined)" without one, "(on a bound)" at one.
std::string FittedValueText(const FittedParameter& p);

}  // namespace micropinch
