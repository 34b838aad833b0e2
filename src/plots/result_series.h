#pragma once

#include "plots/plot_ranges.h"
#include "plots/plot_series.h"

namespace micropinch {

// What the result pictures need of the recorded samples, made once before the first
// picture: the time difference to the last sample (timedif), the power lost (Qloss) and
// put in (Qin) with the magnetic term counted as a loss while negative and as an input
// while positive, the absolute values of Qloss, Qin, Qrad, Qoutf, Qcoul and Qan (Qmag
// keeps its sign), the cumulated ne*dt (nedt), and the data limits of every quantity.
//
// Every limit is the data's minimum and maximum over samples 1..N. All pictures but one
// are logarithmic, and a zero or negative value has no place on a logarithmic axis: a
// lower limit <= 0 of a plotted quantity is raised to its smallest positive sample (the
// negative current of the last sample of a "CUR < 0" run, an exact zero in a power
// series), so that the rest of its curve can be drawn. The time pair stays as it is.
//
// With a single sample there is no earlier sample to measure a time difference from;
// its time difference is then its time since the start of the run (the first sample is
// taken after the first step, so that is above zero). The same holds for a run whose
// time never advanced (TimeStood): every time difference would be zero, and each
// sample's is its time since the start, the one time of them all.
//
// REQUIRES: series.sampleCount >= 1, the arrays allocated.
PlotRanges DeriveResultSeries(PlotSeries& series);

// True when a run of more than one sample has the same time at every sample: its steps
// were too short to change the time at all (a time far from zero, a very fast
// discharge), and the time differences say nothing.
bool TimeStood(const PlotSeries& series);

}  // namespace micropinch
