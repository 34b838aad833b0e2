#pragma once

namespace micropinch {

// A lower and an upper axis limit.
struct RangePair {
  double lower = 0;
  double upper = 0;
};

// The axis limits of the result pictures, one pair per plotted quantity: they start as
// the data's minimum and maximum and the user may change, store and reload them. Qtot is
// the common range of the power lost and the power put in. The time pair is listed,
// stored and loaded but never plotted.
struct PlotRanges {
  RangePair time, timedif, Radius, Te, Ne, Ni, Cur, Qtot, Qloss, Qin, nedt, Ca, beta, tau;
};

}  // namespace micropinch
