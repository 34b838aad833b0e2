#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphics/presenter.h"

namespace micropinch {

// Stands in for the picture window in tests. Like the real window it is shown while the
// graphics device is in graphics mode and takes keys only then. It writes down what it
// is told ("open 640x480", "present 5" with the colour of the top left pixel, "close"),
// counts the pictures, hands out the keys queued as pressed in it, and fails to present
// with `failure` when that is not empty. `whileWaiting`, when set, runs on each wait
// for a window event with the number of waits so far, so a test can have something
// happen elsewhere meanwhile.
class FakeWindow : public PicturePresenter {
 public:
  void GraphicsOpened(int width, int height) override {
    shown = true;
    log.push_back("open " + std::to_string(width) + "x" + std::to_string(height));
  }
  void GraphicsClosed() override {
    shown = false;
    log.push_back("close");
  }
  bool Present(const PictureView& picture, std::string* error) override {
    ++presents;
    log.push_back("present " + std::to_string(picture.At(0, 0)));
    *error = failure;
    return failure.empty();
  }
  bool TakesKeys() const override { return shown; }
  std::optional<PcKey> PollKey() override {
    if (keys.empty()) return std::nullopt;
    PcKey key = keys.front();
    keys.pop_front();
    return key;
  }
  void WaitForEvent(int) override {
    ++waits;
    if (whileWaiting) whileWaiting(waits);
  }

  std::vector<std::string> log;
  std::deque<PcKey> keys;  // pressed in the window, not yet taken
  bool shown = false;
  std::string failure;  // non-empty: presenting fails with it
  int presents = 0;
  int waits = 0;
  std::function<void(int waits)> whileWaiting;
};

}  // namespace micropinch
