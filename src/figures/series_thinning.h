#pragma once

#include <cstddef>
#include <vector>

namespace micropinch {

// A long series thinned for a figure without changing how it looks: the points split
// into `bins` runs of equal count, and of each run the first point, the least and the
// largest y (in the order they come) and the last, so that a spike of one sample
// stays. A series of at most 4 * bins points is kept whole. A point whose y is not a
// number is kept where it breaks the line (the first of a run of them). REQUIRES: x and
// y of one length; bins >= 1.
void ThinSeries(const std::vector<double>& x, const std::vector<double>& y, size_t bins,
                std::vector<double>* thinX, std::vector<double>* thinY);

}  // namespace micropinch
