#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "plotlib/plot_library.h"

namespace micropinch {

// Curves and markers in the current scale of the current window, in the current colour
// and the line style that SetPlotLineStyle set last, clipped as the window's clip flag
// says.
//
// A series is the caller's array of doubles indexed from 1 (element 0 unused), seen as a
// span; indexes are 16-bit, and an index outside the span counts as a point with no
// pixel. Nothing is copied or allocated.
//
// Points without a pixel (see PlotLibrary: NaN, infinite, <= 0 on a logarithmic axis)
// break a curve: the polyline ends at the point before and a new one starts at the
// point after, so the rest of the curve is still drawn and no line runs to a made-up
// point. A segment between two mappable points of which one lies beyond the 16-bit
// pixel range is clipped in floating point to the screen (with a small border) and its
// visible part drawn along the same line, its ends rounded to whole pixels. A marker at
// a point without a pixel, or beyond the 16-bit range, is not drawn.
using Series = std::span<const double>;

// Most points sent to the device in one polyline; longer curves go in chunks that
// overlap by one point.
inline constexpr int kPolylinePoints = 100;

// A line between two world points.
void WorldLine(PlotLibrary& plot, double x1, double y1, double x2, double y2);
// Connects (xs[first + j], ys[yFirst + j]) for j = 0 .. last - first, in that order; an
// empty polyline when first > last.
void DrawCurve(PlotLibrary& plot, int16_t first, int16_t last, int16_t yFirst, Series xs,
               Series ys);
// DrawCurve, then DrawSeriesMarkers with the same points.
void DrawMarkedCurve(PlotLibrary& plot, int16_t first, int16_t last, int16_t yFirst, Series xs,
                     Series ys, int16_t step, int16_t marker);
// (last - first + 1) div step markers, at every step-th point from the first. A step
// below 1 draws none.
void DrawSeriesMarkers(PlotLibrary& plot, int16_t first, int16_t last, int16_t yFirst, Series xs,
                       Series ys, int16_t step, int16_t marker);
// One marker centred on a world point, in the small font at size 4 and the current text
// direction; codes 1 to 6 are "*", "#", "O", "+", "-", "X", codes 7 to 15 two of them
// drawn over each other (first named first), others nothing. The text settings are
// left as they were.
void DrawMarker(PlotLibrary& plot, double x, double y, int16_t marker);

// The smallest and largest of elements first .. last: both start at element first, and
// are replaced only by a strictly smaller or larger element (so NaNs after the first are
// passed over). first > last gives element first twice; a first outside the series 0.
std::pair<double, double> SeriesMinMax(int16_t first, int16_t last, Series series);
double SeriesMin(int16_t first, int16_t last, Series series);
double SeriesMax(int16_t first, int16_t last, Series series);

}  // namespace micropinch
