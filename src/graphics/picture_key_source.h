#pragma once

#include <functional>
#include <optional>
#include <string>

#include "graphics/framebuffer_device.h"
#include "graphics/presenter.h"
#include "host/key_source.h"

namespace micropinch {

// The console's keys while pictures may be on show. Waiting for a key in graphics mode
// first presents the visual page, when anything was drawn since it was last presented;
// then the key comes from the picture window or the terminal, whichever has one first.
// In text mode, or without a window, keys come from the terminal alone.
class PictureKeySource : public KeySource {
 public:
  // reportError hears, once per distinct message, why a picture could not be shown.
  PictureKeySource(KeySource& terminal, FramebufferDevice& device, PicturePresenter& presenter,
                   std::function<void(const std::string&)> reportError);
  bool KeyReady() override;
  std::optional<PcKey> WaitKey() override;

 private:
  void PresentIfDrawn();

  KeySource& terminal_;
  FramebufferDevice& device_;
  PicturePresenter& presenter_;
  std::function<void(const std::string&)> reportError_;
  std::optional<uint64_t> presentedGeneration_;
  std::optional<PcKey> pending_;  // a window key seen by KeyReady
  std::string lastError_;
};

}  // namespace micropinch
