/*
 * Picks the output device from a name's extension, has the figure plug-in draw into memory and
 * checks the end of the bytes before the disk is touched. WriteFigure chains FigureBytes and
 * ReplaceFileContents, so a drawing that fails the check does not reach the target.
 */
#include "figures/draw_figure.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "host/figure_plugin.h"
#include "host/file_replace.h"

namespace micropinch {

const char* FigureDevice(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A slash after the last dot puts that dot in a directory's name: "dir.png/fit" has no
  // extension.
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

bool FigureBytes(const Figure& figure, const std::string& path, std::string* bytes,
                 std::string* error) {
  const char* device = FigureDevice(path);
  if (!device) {
    *error = "the name ends in neither .png, .svg nor .pdf";
    return false;
  }
  if (!DrawWithFigurePlugin(kFigureLayout, &figure, device, bytes, error)) return false;
  // The plotting library does not tell a write that failed (a full disk, a file-size
  // limit): a file is whole only with the end its kind has.
  const std::string_view drawn = *bytes;
  const std::string_view kind = device;
  static constexpr unsigned char kPngEnd[] = {0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // A PNG must end in exactly these eight bytes. The end marks of PDF and SVG may lie anywhere in
  // the last 64 bytes, which leaves room for line ends after them; a shorter output is searched
  // from its start.
  const bool whole =
      kind == "pngcairo"
          ? drawn.size() >= 12 && drawn.substr(drawn.size() - 8) ==
                                      std::string_view(reinterpret_cast<const char*>(kPngEnd), 8)
      : kind == "pdfcairo"
          ? drawn.find("%%EOF", drawn.size() > 64 ? drawn.size() - 64 : 0) != std::string_view::npos
          : drawn.find("</svg>", drawn.size() > 64 ? drawn.size() - 64 : 0) !=
                std::string_view::npos;
  // The view `drawn` looks into *bytes, so its size goes into the message before the clear.
  if (!whole) {
    *error = "the plotting library's file came back cut short at " + std::to_string(drawn.size()) +
             " bytes (a full disk or a file-size limit?)";
    bytes->clear();
    return false;
  }
  return true;
}

bool WriteFigure(const Figure& figure, const std::string& path, std::string* error) {
  std::string bytes;
  return FigureBytes(figure, path, &bytes, error) && ReplaceFileContents(path, bytes, error);
}

}  // namespace micropinch
