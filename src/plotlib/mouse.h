#pragma once

#include <cstdint>

#include "graphics/mouse_driver_port.h"
#include "host/termination_handlers.h"

namespace micropinch {

// Keeps an installed mouse driver consistent with the graphics screen: detects it once
// at start, confines it to the current plot area, makes it work on the Hercules
// graphics screen (through the firmware's video-mode byte) and hides its cursor when
// the program ends. Shows no cursor and reads no mouse input. Every operation does
// nothing when no driver is present.
//
// REQUIRES: port and handlers outlive the record (the termination handlers use both).
struct MouseSupport {
  MouseDriverPort* port = nullptr;
  TerminationHandlers* handlers = nullptr;
  bool mousePresent = false;
  uint8_t savedVideoMode = 0;  // the video-mode byte before the module changed it
  bool herculesHookInstalled = false;
  TerminationHandlers::Id exitHandler = 0;
  TerminationHandlers::Id herculesHandler = 0;
};

// Mouse driver functions of interrupt 33h.
namespace mouse_function {
inline constexpr uint16_t kReset = 0, kHideCursor = 2, kHorizontalRange = 7, kVerticalRange = 8;
}

// Once at program start, before any graphics: detects the driver and, when there is
// one, installs MouseExitHandler.
void MouseStartup(MouseSupport& mouse);
// No driver when the vector is null or points at a bare interrupt return (CFh);
// otherwise the reset function tells.
bool MouseDetect(MouseDriverPort& port);
// Confine the mouse to absolute screen pixels min..max.
void MouseSetXRange(MouseSupport& mouse, int16_t min, int16_t max);
void MouseSetYRange(MouseSupport& mouse, int16_t min, int16_t max);
// Graphics started, a visual page chosen or a window selected. On the Hercules adapter
// (driver 7) sets the video-mode byte to 6 for page 0 and 5 for page 1, saving the byte
// and installing MouseHerculesHandler on the first such call, and resets the driver so
// that it takes its screen from the byte.
void MouseGraphicsNotify(MouseSupport& mouse, int driver, int visualPage);
// Writes the saved video-mode byte back and takes MouseHerculesHandler out again.
void MouseRestoreVideoMode(MouseSupport& mouse);
// The termination handlers: hide the cursor; restore the video-mode byte.
void MouseExitHandler(MouseSupport& mouse);
void MouseHerculesHandler(MouseSupport& mouse);

}  // namespace micropinch
