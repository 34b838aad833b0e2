#pragma once

#include <string>

#include "plotlib/plot_library.h"
#include "studies/current_fit.h"

namespace micropinch {

// The picture of a fit, for 640 x 480: above, the measured current at the window's
// points as markers ("+") and the fitted model's current as a line against the trace's
// time (us); below, in a window of its own, the residual (measured minus fitted) at the
// same points, with its zero line. Points where the model has no current are left out
// of the line and the residual. At most kFitPicturePoints points of each are drawn:
// every k-th of a longer window.
inline constexpr size_t kFitPicturePoints = 4000;
void DrawFitPicture(PlotLibrary& plot, const FitResult& result);

// Draws the picture on the host's graphics device (fonts looked for in fontDir first,
// then in the system's font folder) and writes it to the PNG file pngPath. False with
// *error when a font or the file fails.
bool WriteFitPicture(const std::string& pngPath, const FitResult& result,
                     const std::string& fontDir, std::string* error);

// The same picture as the bytes of its PNG file, for a caller that writes it with other
// files at once. False with *error when a font or the encoder fails.
bool FitPicturePng(const FitResult& result, const std::string& fontDir, std::string* png,
                   std::string* error);

}  // namespace micropinch
