#pragma once

#include "graphics/framebuffer_device.h"
#include "host/termination_handlers.h"
#include "plotlib/plot_library.h"
#include "support/fake_mouse_driver.h"
#include "support/recording_device.h"

namespace micropinch {

// The plotting library on a framebuffer of one adapter, every device call recorded, and
// a mouse driver that is there or not.
struct PlotOnFramebuffer {
  explicit PlotOnFramebuffer(int adapter = graphics_driver::kVga, bool withMouse = false)
      : framebuffer(adapter), device(framebuffer) {
    mouseDriver.vectorNull = !withMouse;
    MouseStartup(mouse);
  }
  // Opens graphics with adapter detection; the calls made so far are forgotten.
  void Open() {
    const int16_t detect = 0;
    int16_t mode = 0;
    plot.OpenGraphics(detect, mode, "");
    device.Clear();
    mouseDriver.log.clear();
  }

  FramebufferDevice framebuffer;
  RecordingDevice device;
  FakeMouseDriver mouseDriver;
  TerminationHandlers handlers;
  MouseSupport mouse{&mouseDriver, &handlers};
  PlotLibrary plot{device, mouse};
};

}  // namespace micropinch
