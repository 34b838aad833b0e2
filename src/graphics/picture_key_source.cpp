/*
 * Merges window and terminal keys into one source and shows finished drawings just before a key
 * wait. KeyReady only looks for keys; presenting happens in WaitKey.
 */
#include "graphics/picture_key_source.h"

#include <utility>

namespace micropinch {

namespace {
constexpr int kWindowPollMs =
    10;  // how long to wait for window events between looks at the terminal
}

PictureKeySource::PictureKeySource(KeySource& terminal, FramebufferDevice& device,
                                   PicturePresenter& presenter,
                                   std::function<void(const std::string&)> reportError)
    : terminal_(terminal),
      device_(device),
      presenter_(presenter),
      reportError_(std::move(reportError)) {}

bool PictureKeySource::KeyReady() {
  if (pending_) return true;
  // Polling takes the key from the window, so it is kept in pending_ for the next WaitKey.
  if (presenter_.TakesKeys()) pending_ = presenter_.PollKey();
  return pending_ || terminal_.KeyReady();
}

void PictureKeySource::PresentIfDrawn() {
  if (!device_.InGraphicsMode() || presentedGeneration_ == device_.DrawingGeneration()) return;
  // Recorded before presenting, so a picture that fails is not tried again until something more is
  // drawn.
  presentedGeneration_ = device_.DrawingGeneration();
  std::string error;
  if (!presenter_.Present(device_.VisualPicture(), &error) && error != lastError_) {
    lastError_ = error;
    if (reportError_) reportError_(error);
  }
}

std::optional<PcKey> PictureKeySource::WaitKey() {
  PresentIfDrawn();
  if (pending_) return std::exchange(pending_, std::nullopt);
  // Asked again on each round, so once the window stops taking keys the wait moves to the
  // terminal.
  while (presenter_.TakesKeys()) {
    if (auto key = presenter_.PollKey()) return key;
    if (terminal_.KeyReady()) return terminal_.WaitKey();
    presenter_.WaitForEvent(kWindowPollMs);
  }
  return terminal_.WaitKey();
}

}  // namespace micropinch
