/*
 * Checks both translations of the key map: key-down events to control characters and scan codes,
 * and text to characters, together with the keys that must give nothing on the key-down path.
 */
#include "graphics/sdl_key_map.h"

#include <gtest/gtest.h>

namespace micropinch {

namespace {

TEST(SdlKeyMap, KeysWithoutTextGiveThePcCodesOfTheTerminal) {
  // Each case expects either a character or a scan code, with the other 0. F1, F5 and F10 test the
  // start, middle and end of their range, Ctrl with A and Z the ends of the letters.
  struct Case {
    SDL_Scancode sdl;
    Uint16 modifiers;
    unsigned char character, scan;
  } cases[] = {
      {SDL_SCANCODE_RETURN, 0, 13, 0},     {SDL_SCANCODE_KP_ENTER, 0, 13, 0},
      {SDL_SCANCODE_BACKSPACE, 0, 8, 0},   {SDL_SCANCODE_TAB, 0, 9, 0},
      {SDL_SCANCODE_ESCAPE, 0, 27, 0},     {SDL_SCANCODE_UP, 0, 0, 72},
      {SDL_SCANCODE_DOWN, 0, 0, 80},       {SDL_SCANCODE_LEFT, 0, 0, 75},
      {SDL_SCANCODE_RIGHT, 0, 0, 77},      {SDL_SCANCODE_HOME, 0, 0, 71},
      {SDL_SCANCODE_END, 0, 0, 79},        {SDL_SCANCODE_PAGEUP, 0, 0, 73},
      {SDL_SCANCODE_PAGEDOWN, 0, 0, 81},   {SDL_SCANCODE_INSERT, 0, 0, 82},
      {SDL_SCANCODE_DELETE, 0, 0, 83},     {SDL_SCANCODE_F1, 0, 0, 59},
      {SDL_SCANCODE_F5, 0, 0, 63},         {SDL_SCANCODE_F10, 0, 0, 68},
      {SDL_SCANCODE_KP_8, 0, 0, 72},       {SDL_SCANCODE_KP_3, 0, 0, 81},
      {SDL_SCANCODE_KP_PERIOD, 0, 0, 83},  {SDL_SCANCODE_A, KMOD_LCTRL, 1, 0},
      {SDL_SCANCODE_Z, KMOD_RCTRL, 26, 0},
  };
  for (const Case& c : cases) {
    auto key = PcKeyFromSdlKeyDown(c.sdl, c.modifiers);
    // Stops the test before an empty result would be dereferenced below.
    ASSERT_TRUE(key) << SDL_GetScancodeName(c.sdl);
    EXPECT_EQ(key->character, c.character) << SDL_GetScancodeName(c.sdl);
    EXPECT_EQ(key->scan, c.scan) << SDL_GetScancodeName(c.sdl);
  }
}

TEST(SdlKeyMap, KeysThatComeAsTextOrAreUnknownGiveNothing) {
  // F11 lies just past the last function key that is known, and A without Ctrl is plain text.
  for (SDL_Scancode s : {SDL_SCANCODE_A, SDL_SCANCODE_1, SDL_SCANCODE_SPACE, SDL_SCANCODE_LSHIFT,
                         SDL_SCANCODE_F11, SDL_SCANCODE_CAPSLOCK}) {
    EXPECT_FALSE(PcKeyFromSdlKeyDown(s, 0)) << SDL_GetScancodeName(s);
  }
  // With Num Lock on the keypad types digits, which arrive as text.
  EXPECT_FALSE(PcKeyFromSdlKeyDown(SDL_SCANCODE_KP_8, KMOD_NUM));
}

TEST(SdlKeyMap, TextGivesOneKeyPerPrintableCharacter) {
  auto keys = PcKeysFromSdlText("yY \xC3\xA9~");
  // The two bytes C3 A9 form one accented letter and give no key, so y, Y, space and ~ remain.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].character, 'y');
  EXPECT_EQ(keys[1].character, 'Y');
  EXPECT_EQ(keys[2].character, ' ');
  EXPECT_EQ(keys[3].character, '~');
  EXPECT_EQ(keys[3].scan, 0);
}

}  // namespace

}  // namespace micropinch
