#pragma once

#include <cstdint>

namespace micropinch {

// Registers of a mouse driver call (software interrupt 33h): AX holds the function
// number on the way in and the result on the way out.
struct MouseRegisters {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
};

// The PC's mouse driver and the firmware byte of the current video mode (0040h:0049h),
// as the mouse support reaches them.
class MouseDriverPort {
 public:
  virtual ~MouseDriverPort() = default;
  // True when the interrupt 33h vector is null.
  virtual bool MouseVectorIsNull() = 0;
  // The first byte of the code the interrupt 33h vector points at.
  virtual uint8_t FirstByteAtMouseVector() = 0;
  // Calls the mouse driver with the registers; they hold its results afterwards.
  virtual void CallMouseDriver(MouseRegisters& registers) = 0;
  virtual uint8_t ReadVideoModeByte() = 0;
  virtual void WriteVideoModeByte(uint8_t mode) = 0;
};

}  // namespace micropinch
