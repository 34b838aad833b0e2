/*
 * Paints a bright white text page with the introduction, prompts near the bottom and returns the
 * upper-cased key, which it also echoes.
 */
#include "app/intro_screen.h"

#include <cctype>

namespace micropinch {

namespace {

constexpr const char* kIntroLines[] = {
    "     This is a program which calculates the dynamics of the",
    "     micropinching process in a (Z-pinch)-like device. It is",
    "     based on a simple plasma pinch dynamics model designed by",
    "     the authors of the zero-dimensional pinch model, extended with",
    "     equations describing radiative energy losses from the",
    "     plasma column in case of radiation trapping.",
    "                          micropinch, 2026",
};

}  // namespace

char ShowIntroScreen(Console& console, TextStream& out) {
  console.SetBrightWhite();
  console.ClearTextWindow();
  // The position is column, then row: the seven lines fill rows 4 to 10, and the prompt is placed
  // separately, so adding lines does not move it.
  console.PlaceCursor(1, 4);
  for (const char* line : kIntroLines) {
    out.Write(line);
    out.EndLine();
  }
  console.PlaceCursor(1, 24);
  out.Write("press any key to continue ...");
  char lastKey = static_cast<char>(std::toupper(console.GetKeyChar()));
  out.Write(lastKey);
  out.EndLine();
  return lastKey;
}

}  // namespace micropinch
