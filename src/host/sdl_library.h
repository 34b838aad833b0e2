#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace micropinch {

// The functions of SDL2 that the picture window calls, each under its name without the
// SDL_ prefix.
// clang-format off
#define MICROPINCH_SDL_FUNCTIONS(X)                                                        \
  X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer) X(DestroyTexture) \
  X(DestroyWindow) X(FlushEvents) X(GetCurrentVideoDriver) X(GetDesktopDisplayMode) X(GetError) X(GetWindowDisplayIndex)          \
  X(HideWindow) X(InitSubSystem) X(LogSetOutputFunction) X(PollEvent) X(PumpEvents)       \
  X(QuitSubSystem) X(RaiseWindow) X(RenderClear) X(RenderCopy) X(RenderPresent)           \
  X(RenderSetLogicalSize) X(SetHint) X(SetRenderDrawColor) X(SetWindowPosition)           \
  X(SetWindowSize) X(ShowWindow) X(StartTextInput) X(StopTextInput) X(UpdateTexture)      \
  X(WaitEventTimeout)
// clang-format on

// SDL2 as the program uses it: loaded when the first picture window is opened, not when
// the program starts. The library and the forty-odd libraries it needs (X11, Wayland,
// the sound servers, their codecs) would otherwise be loaded and relocated by every
// start, a batch run's included, which takes several times as long as a whole batch run
// of a thousand steps.
struct SdlLibrary {
#define MICROPINCH_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
  MICROPINCH_SDL_FUNCTIONS(MICROPINCH_SDL_POINTER)
#undef MICROPINCH_SDL_POINTER
};

// The library, loaded at the first call (the shared library that SDL2's development
// files link against, libSDL2-2.0.so.0); later calls return the same. Null when it
// cannot be loaded or lacks a function: *error then says why, in the loader's words.
const SdlLibrary* LoadSdlLibrary(std::string* error);

}  // namespace micropinch
