#pragma once

#include <string>
#include <vector>

#include "figures/figure.h"
#include "studies/current_trace.h"
#include "studies/shot_set.h"

namespace micropinch {

// The figure of shots fitted together: a panel a shot, one under the other, each the
// upper panel of its fit's figure (fit_figure.h: the whole record as dots, the fit's
// window shaded, the fitted model's current over it with the shared values and the shot's
// own, the measured dip and the model's stop), titled by its number, its trace's file and
// its own fitted values; beside them the legend: what each line is, the shared values
// with their 1-sigma uncertainties and the joint chi-square. The page grows with the
// shots so that every panel keeps a readable size.
//
// `traces` and `names` (the files' names as the titles show them) one a shot of
// `result`, in its order.
Figure ShotsFigure(const std::vector<const CurrentTrace*>& traces,
                   const std::vector<std::string>& names, const ShotSetResult& result);

}  // namespace micropinch
