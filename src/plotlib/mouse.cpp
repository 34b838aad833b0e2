/*
 * Talks to the mouse driver through register calls on a port and ties two termination handlers to
 * the state in MouseSupport. MouseStartup has to run first, because the presence flag it sets
 * gates the later operations. On the Hercules adapter the first graphics notification saves the
 * video-mode byte and hooks its restoration; restoring undoes both, so a later notification saves
 * afresh.
 */
#include "plotlib/mouse.h"

#include "graphics/graphics_device.h"

namespace micropinch {

namespace {

constexpr uint16_t kDriverInstalled = 0xFFFF;
constexpr uint8_t kInterruptReturn = 0xCF;
constexpr uint8_t kHerculesPage0Mode = 6;
constexpr uint8_t kHerculesPage1Mode = 5;

void Call(MouseDriverPort& port, uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  MouseRegisters r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  port.CallMouseDriver(r);
}

}  // namespace

void MouseStartup(MouseSupport& mouse) {
  mouse.mousePresent = MouseDetect(*mouse.port);
  if (mouse.mousePresent) {
    // The lambda keeps a reference to the record, so the record must stay at its address while the
    // handler is installed.
    mouse.exitHandler = mouse.handlers->Install([&mouse] { MouseExitHandler(mouse); });
  }
}

bool MouseDetect(MouseDriverPort& port) {
  // Both checks precede the call, which needs real code behind the vector. Since kReset is 0, an
  // ax left untouched by the call also reads as no driver.
  if (port.MouseVectorIsNull() || port.FirstByteAtMouseVector() == kInterruptReturn) return false;
  MouseRegisters r;
  r.ax = mouse_function::kReset;
  port.CallMouseDriver(r);
  return r.ax == kDriverInstalled;
}

void MouseSetXRange(MouseSupport& mouse, int16_t min, int16_t max) {
  if (!mouse.mousePresent) return;
  // The cast keeps the bit pattern, so a min of -1 travels in cx as FFFFh.
  Call(*mouse.port, mouse_function::kHorizontalRange, static_cast<uint16_t>(min),
       static_cast<uint16_t>(max));
}

void MouseSetYRange(MouseSupport& mouse, int16_t min, int16_t max) {
  if (!mouse.mousePresent) return;
  Call(*mouse.port, mouse_function::kVerticalRange, static_cast<uint16_t>(min),
       static_cast<uint16_t>(max));
}

void MouseGraphicsNotify(MouseSupport& mouse, int driver, int visualPage) {
  if (!mouse.mousePresent || driver != graphics_driver::kHercMono) return;
  if (!mouse.herculesHookInstalled) {
    // Read only while unhooked: on a second call the byte would already be 6 or 5, and the
    // original would be lost.
    mouse.savedVideoMode = mouse.port->ReadVideoModeByte();
    mouse.herculesHandler = mouse.handlers->Install([&mouse] { MouseHerculesHandler(mouse); });
    mouse.herculesHookInstalled = true;
  }
  mouse.port->WriteVideoModeByte(visualPage == 0 ? kHerculesPage0Mode : kHerculesPage1Mode);
  Call(*mouse.port, mouse_function::kReset);
}

void MouseRestoreVideoMode(MouseSupport& mouse) {
  if (!mouse.mousePresent || !mouse.herculesHookInstalled) return;
  mouse.port->WriteVideoModeByte(mouse.savedVideoMode);
  // At program end this is reached from inside the handler being removed.
  mouse.handlers->Remove(mouse.herculesHandler);
  mouse.herculesHookInstalled = false;
}

void MouseExitHandler(MouseSupport& mouse) {
  if (mouse.mousePresent) Call(*mouse.port, mouse_function::kHideCursor);
}

void MouseHerculesHandler(MouseSupport& mouse) {
  MouseRestoreVideoMode(mouse);
}

}  // namespace micropinch
