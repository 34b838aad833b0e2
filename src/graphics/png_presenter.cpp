/*
 * Writes one numbered or named PNG per presented picture. The pending name and the count change
 * only after a successful write, so after a failure the next picture gets the same path.
 */
#include "graphics/png_presenter.h"

#include <cstdio>
#include <filesystem>

#include "graphics/png_writer.h"

namespace micropinch {

std::string PngPresenter::NextPath() const {
  char name[32];
  std::snprintf(name, sizeof name, "picture-%02d.png", written_ + 1);
  return (std::filesystem::path(directory_) / (nextName_.empty() ? name : nextName_)).string();
}

std::string PngPresenter::Pattern() const {
  return (std::filesystem::path(directory_) / "plot-rRR-pPP.png").string();
}

void PngPresenter::NamePicture(int repetition, int picture) {
  char name[40];
  std::snprintf(name, sizeof name, "plot-r%02d-p%02d.png", repetition, picture);
  nextName_ = name;
}

bool PngPresenter::Present(const PictureView& picture, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  if (ec) {
    *error = directory_ + ": " + ec.message();
    return false;
  }
  if (!WritePalettePng(NextPath(), picture, error)) return false;
  // Named pictures count too: after plot-r01-p07.png and plot-r12-p12.png an unnamed one becomes
  // picture-03.png.
  ++written_;
  nextName_.clear();
  return true;
}

}  // namespace micropinch
