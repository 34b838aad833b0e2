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
  std::string displayProblem;     // why a display that is named is none (DisplayAvailable)
  // Opens the picture window; null with *error when it cannot. Defaults to SDL's.
  std::function<std::unique_ptr<PicturePresenter>(std::string* error)> openWindow;
};

struct PresenterChoice {
  std::unique_ptr<PicturePresenter> presenter;  // never null
  std::string message;  // one line for the user when the pictures become files; else empty
};

// True when the environment names a display for a window that answers (an X11 server
// or a Wayland compositor that accepts a connection within kDisplayAnswerLimitMs), or a
// video driver the user chose for SDL. A display that is named but does not answer is
// no display: *problem (when not null) then says which and why ("the display :99 does
// not answer (Connection refused)").
bool DisplayAvailable(std::string* problem = nullptr);

// A window when there is a display (and windows are allowed), PNG files in the --plots
// directory as well when one is given; without a window, PNG files in the --plots
// directory or the current one, and a message saying where they go. Never fails.
PresenterChoice ChoosePresenter(const PresenterOptions& options);

}  // namespace micropinch
