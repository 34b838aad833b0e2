#pragma once

#include <functional>
#include <memory>
#include <string>

#include "graphics/presenter.h"

namespace micropinch {

struct PresenterOptions {
  std::string plotsDirectory;     // --plots DIR; empty when not given
  bool windowAllowed = true;      // false where no window is wanted (batch mode)
  bool displayAvailable = false;  // see DisplayAvailable
  // Opens the picture window; null with *error when it cannot. Defaults to SDL's.
  std::function<std::unique_ptr<PicturePresenter>(std::string* error)> openWindow;
};

struct PresenterChoice {
  std::unique_ptr<PicturePresenter> presenter;  // never null
  std::string message;  // one line for the user when the pictures become files; else empty
};

// True when the environment names a display for a window (X11, Wayland, or a video
// driver the user chose for SDL).
bool DisplayAvailable();

// A window when there is a display (and windows are allowed), PNG files in the --plots
// directory as well when one is given; without a window, PNG files in the --plots
// directory or the current one, and a message saying where they go. Never fails.
PresenterChoice ChoosePresenter(const PresenterOptions& options);

}  // namespace micropinch
