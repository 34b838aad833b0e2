/*
 * Saves pictures as PNG files whose names come from the count of successful writes so far.
 */
#include "host/png_presenter.h"

#include <cstdio>
#include <filesystem>

#include "host/png_writer.h"

namespace micropinch {

std::string PngPresenter::NextPath() const {
  char name[32];
  std::snprintf(name, sizeof name, "picture-%02d.png", written_ + 1);
  return (std::filesystem::path(directory_) / name).string();
}

std::string PngPresenter::Pattern() const {
  return (std::filesystem::path(directory_) / "picture-NN.png").string();
}

bool PngPresenter::Present(const PictureView& picture, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  // The return value would not do: it is false for an existing directory too.
  if (ec) {
    *error = directory_ + ": " + ec.message();
    return false;
  }
  if (!WritePalettePng(NextPath(), picture, error)) return false;
  // Not reached on failure, so the next picture reuses the failed one's number.
  ++written_;
  return true;
}

}  // namespace micropinch
