#pragma once

#include "model/initial_conditions.h"
#include "model/pinch_parameters.h"
#include "model/step_interval.h"
#include "plots/plot_series.h"

namespace micropinch {

// The plot series of a whole run of the setup: the model stepped as the run loop steps
// it, one sample every im steps and one at the stop, without a console. Ends early, with
// the samples so far, when a step leaves the state undefined or the store is full.
inline PlotSeries RecordedRun(const PinchParameters& p) {
  PlotSeries series;
  AllocatePlotSeries(series);
  PinchState s;
  ComputeEscapeLogFactor(s);
  DeriveMixtureAndCircuit(p, s);
  InitializeState(p, s);
  do {
    if (!StepInterval(p, s, p.im).ok()) break;
    if (!RecordPlotSample(series, s, p)) break;
    s.neTauInterval = 0;
  } while (s.stopCode == 0);
  return series;
}

}  // namespace micropinch
