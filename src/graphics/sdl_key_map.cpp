/*
 * Translates SDL key presses and text into PC keys, each either a character or a scan code with
 * the other part 0. Keys that type text give nothing on the key-down path, so that the text path
 * can deliver them without doubling.
 */
#include "graphics/sdl_key_map.h"

namespace micropinch {

namespace {

struct ScanKey {
  SDL_Scancode sdl;
  unsigned char pc;
};

constexpr ScanKey kNavigation[] = {
    {SDL_SCANCODE_UP, scan::kUp},         {SDL_SCANCODE_DOWN, scan::kDown},
    {SDL_SCANCODE_LEFT, scan::kLeft},     {SDL_SCANCODE_RIGHT, scan::kRight},
    {SDL_SCANCODE_HOME, scan::kHome},     {SDL_SCANCODE_END, scan::kEnd},
    {SDL_SCANCODE_PAGEUP, scan::kPageUp}, {SDL_SCANCODE_PAGEDOWN, scan::kPageDown},
    {SDL_SCANCODE_INSERT, scan::kInsert}, {SDL_SCANCODE_DELETE, scan::kDelete},
};

// The keypad's keys without Num Lock.
constexpr ScanKey kKeypad[] = {
    {SDL_SCANCODE_KP_8, scan::kUp},     {SDL_SCANCODE_KP_2, scan::kDown},
    {SDL_SCANCODE_KP_4, scan::kLeft},   {SDL_SCANCODE_KP_6, scan::kRight},
    {SDL_SCANCODE_KP_7, scan::kHome},   {SDL_SCANCODE_KP_1, scan::kEnd},
    {SDL_SCANCODE_KP_9, scan::kPageUp}, {SDL_SCANCODE_KP_3, scan::kPageDown},
    {SDL_SCANCODE_KP_0, scan::kInsert}, {SDL_SCANCODE_KP_PERIOD, scan::kDelete},
};

PcKey Character(unsigned char c) {
  return PcKey{c, 0};
}
PcKey Extended(unsigned char scanCode) {
  return PcKey{0, scanCode};
}

}  // namespace

std::optional<PcKey> PcKeyFromSdlKeyDown(SDL_Scancode scancode, Uint16 modifiers) {
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return Character(13);
    case SDL_SCANCODE_BACKSPACE:
      return Character(8);
    case SDL_SCANCODE_TAB:
      return Character(9);
    case SDL_SCANCODE_ESCAPE:
      return Character(27);
    default:
      break;
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    // SDL numbers F1 to F10 consecutively, as the PC codes run from 59: F5 gives 59 + 4 = 63.
    return Extended(static_cast<unsigned char>(scan::kF1 + (scancode - SDL_SCANCODE_F1)));
  }
  // Looked up before the Ctrl test and whatever the modifiers, so Ctrl+Up is the same key as Up.
  for (const ScanKey& k : kNavigation) {
    if (k.sdl == scancode) return Extended(k.pc);
  }
  if (!(modifiers & KMOD_NUM)) {
    for (const ScanKey& k : kKeypad) {
      if (k.sdl == scancode) return Extended(k.pc);
    }
  }
  if ((modifiers & KMOD_CTRL) && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // Ctrl+C, two places after A, gives 3.
    return Character(static_cast<unsigned char>(1 + (scancode - SDL_SCANCODE_A)));
  }
  return std::nullopt;
}

std::vector<PcKey> PcKeysFromSdlText(std::string_view utf8) {
  std::vector<PcKey> keys;
  for (char c : utf8) {
    // The bytes of a multi-byte UTF-8 character are all 128 or more, so each fails the range test
    // and no decoding is needed; the cast keeps them from being negative.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u <= 126) keys.push_back(Character(u));
  }
  return keys;
}

}  // namespace micropinch
