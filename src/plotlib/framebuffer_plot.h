#pragma once

#include <string_view>

#include "graphics/absent_mouse_driver.h"
#include "graphics/framebuffer_device.h"
#include "host/termination_handlers.h"
#include "plotlib/mouse.h"
#include "plotlib/plot_library.h"

namespace micropinch {

// The plotting library over a framebuffer of its own, on this host, which has no mouse
// driver: for a picture that is drawn once and then written to a file or shown in a
// window (the test cards, the fit's picture). The members refer to each other, so it
// stays where it was made.
struct FramebufferPlot {
  FramebufferPlot() { MouseStartup(mouse); }
  FramebufferPlot(const FramebufferPlot&) = delete;
  FramebufferPlot& operator=(const FramebufferPlot&) = delete;

  // Opens the device in its detected adapter's best mode, the fonts looked for first in
  // fontDir (empty: the system's font folder). False when the device could not start;
  // a fatal graphics error throws ProgramExit, as in the program.
  bool Open(std::string_view fontDir) {
    const int16_t detect = graphics_driver::kDetect;
    int16_t mode = 0;
    return plot.OpenGraphics(detect, mode, fontDir);
  }

  FramebufferDevice device;
  AbsentMouseDriver mouseDriver;
  TerminationHandlers handlers;
  MouseSupport mouse{&mouseDriver, &handlers};
  PlotLibrary plot{device, mouse};
};

}  // namespace micropinch
