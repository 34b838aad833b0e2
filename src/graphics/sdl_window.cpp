/*
 * Shows pictures in an SDL window and turns its events into PC keys. A picture goes from palette
 * numbers into argb_, from there to a texture and, scaled, to the window, so Redraw can repeat the
 * last one. A key is gathered in held_ from its press and the text that follows, and moves to the
 * queue keys_ on release; PollKey hands the queue out. Opening and closing the graphics screen
 * both forget keys in progress.
 */
#include "graphics/sdl_window.h"

#include <SDL2/SDL.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "graphics/sdl_key_map.h"
#include "host/sdl_library.h"

namespace micropinch {

// The largest whole scale at which the picture takes at most nine tenths of the desktop each way,
// but at least 1. For 640 x 480 on 1920 x 1080, 2 fits (9600 <= 9720 for the height) and 3 does
// not, so the result is 2.
int ComfortableScale(int width, int height, int desktopWidth, int desktopHeight) {
  if (width <= 0 || height <= 0) return 1;
  int scale = 1;
  while (10LL * width * (scale + 1) <= 9LL * desktopWidth &&
         10LL * height * (scale + 1) <= 9LL * desktopHeight) {
    ++scale;
  }
  return scale;
}

std::unique_ptr<SdlWindowPresenter> SdlWindowPresenter::Create(std::string* error) {
  const SdlLibrary* sdl = LoadSdlLibrary(error);
  if (!sdl) return nullptr;
  // Set before initialisation: SDL's own handler could otherwise turn SIGINT into a quit event,
  // which HandleEvents reads as Esc.
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  sdl->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // SDL's log would write on the terminal that shows the console screen.
  sdl->LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
  if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = sdl->GetError();
    return nullptr;
  }
  // Without a display SDL falls back to drivers whose windows nobody sees (offscreen,
  // dummy): a window there would wait for a key that never comes. They serve only when
  // the user asks for them by SDL_VIDEODRIVER (the tests do).
  const char* driver = sdl->GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!asked || !*asked) &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    *error = std::string("no display: SDL found only its ") + driver + " driver";
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  std::unique_ptr<SdlWindowPresenter> p(new SdlWindowPresenter(*sdl));
  p->window_ = sdl->CreateWindow("micropinch", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                 480, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  // A software renderer: a 640 x 480 picture needs no GPU, and it works the same on
  // every X server, Xvfb included.
  if (p->window_) p->renderer_ = sdl->CreateRenderer(p->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!p->renderer_) {
    *error = sdl->GetError();
    return nullptr;  // the destructor closes what was opened
  }
  sdl->StopTextInput();
  return p;
}

SdlWindowPresenter::~SdlWindowPresenter() {
  // Inner things go first: the texture belongs to the renderer, and the renderer to the window.
  if (texture_) sdl_->DestroyTexture(texture_);
  if (renderer_) sdl_->DestroyRenderer(renderer_);
  if (window_) sdl_->DestroyWindow(window_);
  sdl_->QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindowPresenter::GraphicsOpened(int width, int height) {
  if (width != width_ || height != height_ || !texture_) {
    if (texture_) sdl_->DestroyTexture(texture_);
    texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height);
    width_ = width;
    height_ = height;
    argb_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    SDL_DisplayMode desktop;
    const int display = sdl_->GetWindowDisplayIndex(window_);
    if (sdl_->GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) == 0) {
      scale_ = ComfortableScale(width, height, desktop.w, desktop.h);
    }
    // SDL then fits the picture into a resized window with its proportions kept; the clear in
    // Redraw blackens the rest.
    sdl_->RenderSetLogicalSize(renderer_, width, height);
    sdl_->SetWindowSize(window_, width * scale_, height * scale_);
    sdl_->SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  } else {
    std::fill(argb_.begin(), argb_.end(), 0xFF000000u);
  }
  ForgetKeys();
  sdl_->ShowWindow(window_);
  sdl_->RaiseWindow(window_);
  sdl_->StartTextInput();
  shown_ = true;
  Redraw();
}

void SdlWindowPresenter::GraphicsClosed() {
  sdl_->StopTextInput();
  sdl_->HideWindow(window_);
  shown_ = false;
  // Brings events still waiting in the system into SDL's queue, since the flush in ForgetKeys
  // reaches only that queue.
  sdl_->PumpEvents();
  ForgetKeys();
}

void SdlWindowPresenter::ForgetKeys() {
  // The range also takes in key releases and text editing, which lie between the two; window
  // events stay queued.
  sdl_->FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  keys_.clear();
  held_.clear();
  textOwner_ = -1;
  dropText_ = false;
}

SdlWindowPresenter::HeldKey* SdlWindowPresenter::Held(int scancode) {
  for (HeldKey& h : held_) {
    if (h.scancode == scancode) return &h;
  }
  return nullptr;
}

bool SdlWindowPresenter::Present(const PictureView& picture, std::string* error) {
  // A picture of another size reopens the screen, which also drops waiting keys and sizes argb_
  // for the loop below.
  if (picture.width != width_ || picture.height != height_)
    GraphicsOpened(picture.width, picture.height);
  if (!texture_) {
    *error = std::string("picture window: ") + sdl_->GetError();
    return false;
  }
  uint32_t colours[16];
  for (size_t i = 0; i < 16; ++i) {
    const Rgb c = picture.colours[i];
    colours[i] = 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
  }
  for (size_t i = 0; i < argb_.size(); ++i) argb_[i] = colours[picture.pixels[i] & 15u];
  Redraw();
  return true;
}

void SdlWindowPresenter::Redraw() {
  if (!texture_) return;
  sdl_->UpdateTexture(texture_, nullptr, argb_.data(), width_ * 4);
  sdl_->SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_->RenderClear(renderer_);
  sdl_->RenderCopy(renderer_, texture_, nullptr, nullptr);
  sdl_->RenderPresent(renderer_);
}

void SdlWindowPresenter::HandleEvents() {
  SDL_Event e;
  while (sdl_->PollEvent(&e)) {
    switch (e.type) {
      // Closing the window ends nothing by itself: it is queued as Esc, with no release to wait
      // for.
      case SDL_QUIT:
        if (shown_) keys_.push_back(PcKey{27, 0});
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (shown_) keys_.push_back(PcKey{27, 0});
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Redraw();
        }
        break;
      case SDL_KEYDOWN: {
        const int code = e.key.keysym.scancode;
        // Tested before the repeat check and the key map, so Ctrl+C raises the signal and does not
        // arrive as character 3.
        if ((e.key.keysym.mod & KMOD_CTRL) && e.key.keysym.scancode == SDL_SCANCODE_C) {
          std::raise(SIGINT);
          break;
        }
        if (e.key.repeat || !shown_) {  // no new key, nor is the text that follows
          // Stays set until the next new press, so the text of each repeat is dropped.
          dropText_ = true;
          textOwner_ = -1;
          break;
        }
        dropText_ = false;
        textOwner_ = code;
        HeldKey* held = Held(code);
        if (!held) held = &held_.emplace_back(HeldKey{code, {}});
        // A press whose release was missed starts afresh.
        held->keys.clear();
        // Gives nothing for a plain y: its character comes in the text event that follows and is
        // added there.
        if (auto key = PcKeyFromSdlKeyDown(e.key.keysym.scancode, e.key.keysym.mod)) {
          held->keys.push_back(*key);
        }
        break;
      }
      case SDL_KEYUP: {
        const int code = e.key.keysym.scancode;
        if (textOwner_ == code) textOwner_ = -1;
        for (auto h = held_.begin(); h != held_.end(); ++h) {
          if (h->scancode != code) continue;
          // Keys queue in the order of release: a down, b down, b up, a up gives b, then a.
          keys_.insert(keys_.end(), h->keys.begin(), h->keys.end());
          held_.erase(h);
          // The erase has made h invalid, so the loop must end here.
          break;
        }
        break;
      }
      case SDL_TEXTINPUT: {
        if (dropText_ || !shown_) break;
        const std::vector<PcKey> keys = PcKeysFromSdlText(e.text.text);
        if (HeldKey* held = textOwner_ >= 0 ? Held(textOwner_) : nullptr) {
          held->keys.insert(held->keys.end(), keys.begin(), keys.end());
        } else {  // text of no key seen here (an input method's): at once
          keys_.insert(keys_.end(), keys.begin(), keys.end());
        }
        break;
      }
      default:
        break;
    }
  }
}

std::optional<PcKey> SdlWindowPresenter::PollKey() {
  HandleEvents();
  if (keys_.empty()) return std::nullopt;
  PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void SdlWindowPresenter::WaitForEvent(int timeoutMs) {
  // The null event leaves what arrived in SDL's queue for the next PollKey. Keys already in keys_
  // do not end the wait, so a caller should poll first.
  sdl_->WaitEventTimeout(nullptr, timeoutMs);
}

}  // namespace micropinch
