#pragma once

#include "graphics/mouse_driver_port.h"

namespace micropinch {

// The host has no PC mouse driver: the interrupt vector is null, so detection finds
// none, and the calls that a present driver would receive do nothing.
class AbsentMouseDriver : public MouseDriverPort {
 public:
  bool MouseVectorIsNull() override { return true; }
  uint8_t FirstByteAtMouseVector() override { return 0xCF; }
  void CallMouseDriver(MouseRegisters&) override {}
  uint8_t ReadVideoModeByte() override { return 3; }  // 80 x 25 colour text
  void WriteVideoModeByte(uint8_t) override {}
};

}  // namespace micropinch
