#include "figures/draw_figure.h"

#include <algorithm>
#include <cctype>

#include "host/figure_plugin.h"
#include "host/file_replace.h"

namespace micropinch {

const char* FigureDevice(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return nullptr;
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "png") return "pngcairo";
  if (extension == "svg") return "svgcairo";
  if (extension == "pdf") return "pdfcairo";
  return nullptr;
}

std::string FigureNameProblem(const std::string& option, const std::string& path) {
  if (FigureDevice(path)) return "";
  return option + " " + path + ": give a name ending in .png, .svg or .pdf";
}

bool WriteFigure(const Figure& figure, const std::string& path, std::string* error) {
  const char* device = FigureDevice(path);
  if (!device) {
    *error = "the name ends in neither .png, .svg nor .pdf";
    return false;
  }
  std::string bytes;
  if (!DrawWithFigurePlugin(kFigureLayout, &figure, device, &bytes, error)) return false;
  return ReplaceFileContents(path, bytes, error);
}

}  // namespace micropinch
