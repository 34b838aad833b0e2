#include "host/sdl_library.h"

#include <dlfcn.h>

#include <cstring>

namespace micropinch {

namespace {

constexpr const char* kSdlSoname = "libSDL2-2.0.so.0";

// Fills every function of `sdl` from the loaded library; false with *error naming the
// first one missing.
bool Resolve(void* handle, SdlLibrary& sdl, std::string* error) {
  bool complete = true;
  const auto resolve = [&](auto& function, const char* name) {
    if (!complete) return;
    void* symbol = ::dlsym(handle, name);
    if (!symbol) {
      complete = false;
      *error = std::string(kSdlSoname) + " has no " + name;
      return;
    }
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);  // a function's address from dlsym
  };
#define MICROPINCH_SDL_RESOLVE(name) resolve(sdl.name, "SDL_" #name);
  MICROPINCH_SDL_FUNCTIONS(MICROPINCH_SDL_RESOLVE)
#undef MICROPINCH_SDL_RESOLVE
  return complete;
}

}  // namespace

const SdlLibrary* LoadSdlLibrary(std::string* error) {
  static SdlLibrary sdl;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // Never unloaded: SDL keeps its display connection and threads to the end.
    void* handle = ::dlopen(kSdlSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      failure = why ? why : std::string("cannot load ") + kSdlSoname;
    } else if (!Resolve(handle, sdl, &failure)) {
      sdl = SdlLibrary{};
    }
  }
  if (!failure.empty()) {
    *error = failure;
    return nullptr;
  }
  return &sdl;
}

}  // namespace micropinch
