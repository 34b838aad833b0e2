#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/mouse_driver_port.h"

namespace micropinch {

// A PC with a mouse driver in memory (or not) and the firmware's video-mode byte; it
// writes down every driver call and every change of the byte, in order.
class FakeMouseDriver : public MouseDriverPort {
 public:
  bool vectorNull = false;
  uint8_t firstByte = 0x55;  // some code, not a bare IRET
  bool answersReset = true;
  uint8_t videoMode = 7;  // monochrome text, as a Hercules card starts
  std::vector<std::string> log;

  bool MouseVectorIsNull() override { return vectorNull; }
  uint8_t FirstByteAtMouseVector() override { return firstByte; }
  void CallMouseDriver(MouseRegisters& r) override {
    // Appended to, not a literal plus a string: GCC 12's optimiser draws a false
    // -Wrestrict from the insert at the front that the latter becomes.
    std::string call = std::string("fn").append(std::to_string(r.ax));
    if (r.ax == 7 || r.ax == 8)
      call.append(" ").append(std::to_string(r.cx)).append("..").append(std::to_string(r.dx));
    log.push_back(std::move(call));
    if (r.ax == 0) r.ax = answersReset ? 0xFFFF : 0;  // function 0: reset
  }
  uint8_t ReadVideoModeByte() override { return videoMode; }
  void WriteVideoModeByte(uint8_t mode) override {
    videoMode = mode;
    log.push_back("byte" + std::to_string(mode));
  }
};

}  // namespace micropinch
