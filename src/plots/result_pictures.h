#pragma once

#include <string>

#include "plotlib/plot_library.h"
#include "plots/plot_ranges.h"
#include "plots/plot_series.h"

namespace micropinch {

// The twelve result pictures. Every picture but the last plots its quantities against
// the time difference to the last sample, time running from left to right, on
// logarithmic axes (picture 10 has a linear y); the last is the trajectory of the
// column in the plane of ion density and radius.

inline constexpr int kResultPictures = 12;

// Defines the seven plot windows of the pictures, once.
void DefineResultWindows(PlotLibrary& plot);

// Defines scales 1 to 13 from the ranges, logarithmic in x and y; scales 1 to 12 have
// the upper timedif limit at the left edge. A pair whose limits are equal (a single
// sample, a quantity that never changed) is widened by a factor of 2 each way for its
// scale, which would otherwise keep an old definition; the ranges stay as they are.
void DefineResultScales(PlotLibrary& plot, const PlotRanges& ranges);

// Whether picture n (1 to 12) is shown for these ranges: picture 10 only when the nedt
// range exceeds 1e-99, picture 11 only when the tau range exceeds 0.0001.
bool ResultPictureShown(int n, const PlotRanges& ranges);
// Why picture n is not shown for these ranges, as the line that tells it ("Picture 11
// is not drawn: the optical depth changes by 0.0001 or less"); empty when it is shown.
std::string ResultPictureSkipped(int n, const PlotRanges& ranges);

// The window of picture n, and its caption.
int16_t ResultPictureWindow(int n);
const char* ResultWindowCaption(int16_t window);

// Draws picture n in its window (selected first), on the scales defined last.
// REQUIRES: the derived series of DeriveResultSeries.
void DrawResultPicture(PlotLibrary& plot, int n, const PlotSeries& series,
                       const PlotRanges& ranges);

// The magnetic term drawn over the stretches of samples where it has the sign s (-1 in
// the losses picture, +1 in the inputs picture), at height |Qmag|, with a line down to
// (or up from) the base B at the midpoint of the two time differences where the sign
// changes. Lines in the current style, on the current scale.
void DrawMagneticOverlay(PlotLibrary& plot, const PlotSeries& series, int s, double base);

}  // namespace micropinch
