#pragma once

#include <string>

namespace micropinch {

// The figures' plug-in, libmicropinch-figures.so (figures/plplot/), which draws figures
// with PLplot. It is loaded only to draw a figure, and then in a child process of its
// own: a batch run or a scan never maps PLplot and the thirty-odd libraries it needs
// (cairo, pango, fontconfig, ...), and whatever the library does on an error, ending
// its process included, ends only the child.
inline constexpr const char* kFigurePluginName = "libmicropinch-figures.so";

// Where the plug-in is looked for, beside the program and beside the shared object of
// this code (the Python module): in the folder's ../lib/micropinch/ (the program
// installed, bin/ beside lib/), in the folder itself (the program in the build folder),
// in ../../../micropinch/ (the module installed in lib/python3/dist-packages/micropinch/)
// and in ../../ (the module in the build folder's python/micropinch/). The first that
// exists; else the first place.
std::string FigurePluginPath();

// Draws the figure at `figure` (the plug-in's layout `layout`, figures/figure.h) with
// the PLplot device `device` in a child process and gives the file it made in *bytes.
// The child writes into a temporary file of its own, removed afterwards. False with one
// line in *error when the plug-in cannot be loaded, fails, or the child ends otherwise
// than by returning from it. REQUIRES: no other thread of the program runs (the child
// is a fork of this process).
bool DrawWithFigurePlugin(int layout, const void* figure, const char* device, std::string* bytes,
                          std::string* error);

}  // namespace micropinch
