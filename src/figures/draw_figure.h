#pragma once

#include <string>

#include "figures/figure.h"

namespace micropinch {

// The plotting library's device for a figure's file, by the name's extension (any
// case): "pngcairo" for .png, "svgcairo" for .svg, "pdfcairo" for .pdf; null for any
// other name.
const char* FigureDevice(const std::string& path);

// The one line that refuses a figure's file name, "--plot fit.jpg: give a name ending in
// .png, .svg or .pdf"; empty for a name FigureDevice knows. `option` names where the
// name came from.
std::string FigureNameProblem(const std::string& option, const std::string& path);

// The bytes of the figure's file `path`, of the kind its extension names, for a caller
// that writes them with other files at once. False with the reason in *error.
bool FigureBytes(const Figure& figure, const std::string& path, std::string* bytes,
                 std::string* error);

// Draws the figure into the file `path`, of the kind its extension names, and replaces
// the file's contents in one step (host/file_replace.h): a reader sees the old figure or
// the new one. False with the reason in *error; the file is then as it was.
bool WriteFigure(const Figure& figure, const std::string& path, std::string* error);

}  // namespace micropinch
