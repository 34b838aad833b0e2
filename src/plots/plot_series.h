#pragma once

#include <cstdint>
#include <vector>

#include "model/pinch_parameters.h"
#include "model/pinch_state.h"

namespace micropinch {

inline constexpr int kPlotSeriesCapacity = 500;

// One sample of the pinch for every results-table row, for the result plots. Each
// series holds kPlotSeriesCapacity values indexed from 1 (index 0 is unused); only
// 1..sampleCount are ever read. The arrays are obtained once at start-up and kept
// for the whole program run.
struct PlotSeries {
  int16_t sampleCount = 0;

  // Recorded from the state at each row. Powers are those of the neck, W.
  std::vector<double> time;          // us
  std::vector<double> Radius;        // cm
  std::vector<double> Te;            // eV
  std::vector<double> Ne;            // cm^-3
  std::vector<double> Ni;            // cm^-1
  std::vector<double> Cur;           // A
  std::vector<double> Qcoul;         // W
  std::vector<double> Qan;           // W
  std::vector<double> Qmag;          // W, keeps its sign
  std::vector<double> Qoutf;         // W
  std::vector<double> Qrad;          // W
  std::vector<double> nedtInterval;  // cm^-3*s, ne*dt since the row before
  std::vector<double> Ca;            // collisional-to-radiative ratio ("C/A")
  std::vector<double> beta;
  std::vector<double> tau;  // optical depth

  // Derived by the result plots; recording leaves them alone.
  std::vector<double> timedif;
  std::vector<double> Qloss;
  std::vector<double> Qin;
  std::vector<double> nedt;
};

// Obtains all nineteen arrays at their full size and empties the store.
void AllocatePlotSeries(PlotSeries& series);

// Stores the state of the row just written as the next sample. False, storing
// nothing, when the store already holds kPlotSeriesCapacity samples.
bool RecordPlotSample(PlotSeries& series, const PinchState& state, const PinchParameters& params);

}  // namespace micropinch
