#pragma once

#include <functional>
#include <memory>
#include <string>

#include "graphics/framebuffer_device.h"
#include "graphics/picture_key_source.h"
#include "graphics/presenter.h"
#include "graphics/presenter_choice.h"
#include "host/key_source.h"

namespace micropinch {

// The graphics side of the program: the framebuffer device the plots draw on, where its
// pictures are shown, and the key source that shows the picture whenever the program
// waits for a key in graphics mode (keys come from the picture window as well as from
// the terminal).
//
// The presenter is chosen when graphics first opens, not at start-up: a run that shows
// no plots never opens a window. With a display the pictures appear in a window (and
// in the --plots folder as well when one is given); without one they are written as
// PNG files, and Note() says where.
class PictureScreen {
 public:
  // REQUIRES: terminalKeys outlives the screen.
  PictureScreen(KeySource& terminalKeys, PresenterOptions options,
                std::string systemFontDir = FramebufferDevice::SystemFontDirectory());

  FramebufferDevice& device() { return device_; }
  // The keys for the console.
  KeySource& keys() { return keys_; }
  // Why a picture could not be shown, once per distinct reason; empty until then.
  void OnPresentError(std::function<void(const std::string&)> report) {
    report_ = std::move(report);
  }

  // The next picture presented is this one of the result plots.
  void NamePicture(int repetition, int picture) { presenter_.NamePicture(repetition, picture); }
  // Presents the visual page now (the batch mode, which waits for no key).
  bool PresentNow(std::string* error);
  // The line that says where the pictures go, once chosen; empty with a window.
  std::string Note() const { return presenter_.note; }

 private:
  // Forwards to the presenter chosen at the first GraphicsOpened.
  struct ChosenOnFirstUse : PicturePresenter {
    PresenterOptions options;
    std::unique_ptr<PicturePresenter> chosen;
    std::string note;

    void GraphicsOpened(int width, int height) override;
    void GraphicsClosed() override {
      if (chosen) chosen->GraphicsClosed();
    }
    void NamePicture(int repetition, int picture) override;
    bool Present(const PictureView& picture, std::string* error) override;
    bool TakesKeys() const override { return chosen && chosen->TakesKeys(); }
    std::optional<PcKey> PollKey() override { return chosen ? chosen->PollKey() : std::nullopt; }
    void WaitForEvent(int timeoutMs) override {
      if (chosen) chosen->WaitForEvent(timeoutMs);
    }
    void Choose();
  };

  ChosenOnFirstUse presenter_;
  FramebufferDevice device_;
  std::function<void(const std::string&)> report_;
  PictureKeySource keys_;
};

}  // namespace micropinch
