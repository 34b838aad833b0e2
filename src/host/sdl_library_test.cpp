#include "host/sdl_library.h"

#include <gtest/gtest.h>

namespace micropinch {

namespace {

// The test program links SDL2 itself, so each function loaded must be the very one the
// linker found under its name: a misspelt or missing name would leave the picture window
// unable to open.
TEST(SdlLibrary, LoadsEveryFunctionOfTheWindowUnderItsName) {
  std::string error;
  const SdlLibrary* sdl = LoadSdlLibrary(&error);
  ASSERT_NE(sdl, nullptr) << error;
  EXPECT_EQ(error, "");
#define MICROPINCH_SDL_EXPECT_SAME(name) EXPECT_EQ(sdl->name, &::SDL_##name) << "SDL_" #name;
  MICROPINCH_SDL_FUNCTIONS(MICROPINCH_SDL_EXPECT_SAME)
#undef MICROPINCH_SDL_EXPECT_SAME
  EXPECT_EQ(LoadSdlLibrary(&error), sdl);  // loaded once
}

}  // namespace

}  // namespace micropinch
