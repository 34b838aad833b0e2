#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "graphics/presenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace micropinch {

struct SdlLibrary;

// Largest whole magnification at which a width x height picture fills no more than
// nine tenths of the desktop in either direction; at least 1.
int ComfortableScale(int width, int height, int desktopWidth, int desktopHeight);

// Shows the visual page in a window (SDL2), magnified by ComfortableScale with
// nearest-neighbour scaling; a resized window keeps the picture's aspect. The window
// is shown while the device is in graphics mode and hidden otherwise. Keys pressed in
// it arrive as PC key codes; closing it sends Esc; Ctrl+C raises SIGINT, as in the
// terminal. SDL's own signal handlers stay off so that the program's handlers keep
// the terminal safe.
class SdlWindowPresenter : public PicturePresenter {
 public:
  // Loads SDL2 (LoadSdlLibrary), opens its video and a hidden window; null with *error
  // when the library cannot be loaded or there is no display.
  static std::unique_ptr<SdlWindowPresenter> Create(std::string* error);
  ~SdlWindowPresenter() override;

  void GraphicsOpened(int width, int height) override;
  void GraphicsClosed() override;
  bool Present(const PictureView& picture, std::string* error) override;
  bool TakesKeys() const override { return shown_; }
  std::optional<PcKey> PollKey() override;
  void WaitForEvent(int timeoutMs) override;

  SDL_Window* window() const { return window_; }
  int scale() const { return scale_; }

 private:
  explicit SdlWindowPresenter(const SdlLibrary& sdl) : sdl_(&sdl) {}
  void Redraw();
  void HandleEvents();
  // Drops the keys waiting, held or still queued in SDL.
  void ForgetKeys();
  // The keys of a key down while shown, delivered at its release.
  struct HeldKey {
    int scancode;
    std::vector<PcKey> keys;
  };
  HeldKey* Held(int scancode);

  const SdlLibrary* sdl_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0, height_ = 0, scale_ = 1;
  bool shown_ = false;
  std::vector<uint32_t> argb_;  // the picture last presented, for redrawing
  std::deque<PcKey> keys_;      // released keys, in order
  std::vector<HeldKey> held_;   // keys down, in the order pressed
  int textOwner_ = -1;          // scancode of the key whose text input comes next, or -1
  bool dropText_ = false;       // the text input that comes next is an auto-repeat's
};

}  // namespace micropinch
