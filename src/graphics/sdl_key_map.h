#pragma once

#include <SDL2/SDL_keyboard.h>

#include <optional>
#include <string_view>
#include <vector>

#include "host/key_source.h"

namespace micropinch {

// PC key codes of keys pressed in the picture window, like those the terminal
// delivers. Keys with a character come as SDL text input (so that the keyboard layout
// and Shift apply); the others by their scan code and modifiers.

// The key for a key-down event that carries no text: Enter 13, Backspace 8, Tab 9,
// Esc 27, Ctrl+letter 1..26, and the cursor, editing and function keys as (0, scan
// code), the keypad's too when Num Lock is off. Nothing for keys that come as text or
// that the program does not know.
std::optional<PcKey> PcKeyFromSdlKeyDown(SDL_Scancode scancode, Uint16 modifiers);
// The keys of a text-input event: one per printable ASCII character; others dropped.
std::vector<PcKey> PcKeysFromSdlText(std::string_view utf8);

}  // namespace micropinch
