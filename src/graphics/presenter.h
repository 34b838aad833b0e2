#pragma once

#include <optional>
#include <string>

#include "graphics/picture.h"
#include "host/key_source.h"

namespace micropinch {

// Where the graphics screen is shown: a window, PNG files, or both. The graphics
// device tells it when graphics mode starts and ends; the key source has it present
// the visual page when the program waits for a key after drawing.
class PicturePresenter {
 public:
  virtual ~PicturePresenter() = default;
  // Graphics mode entered (or its mode changed) with a screen of width x height.
  virtual void GraphicsOpened(int width, int height) = 0;
  // Back to the text console.
  virtual void GraphicsClosed() = 0;
  // The next picture presented is picture `picture` of repetition `repetition` of the
  // result plots (for the names of picture files).
  virtual void NamePicture(int /*repetition*/, int /*picture*/) {}
  // Shows the picture; false with *error when it could not be shown or written.
  virtual bool Present(const PictureView& picture, std::string* error) = 0;
  // True when keys can come from the presenter (a window has the focus to take them).
  virtual bool TakesKeys() const { return false; }
  // A key pressed in the presenter's window, if one is waiting; handles the window's
  // other events on the way.
  virtual std::optional<PcKey> PollKey() { return std::nullopt; }
  // Waits up to timeoutMs for something to happen in the window.
  virtual void WaitForEvent(int /*timeoutMs*/) {}
};

}  // namespace micropinch
