#pragma once

#include <array>
#include <cstdint>

namespace micropinch {

// Every value the user sets before a run, under its menu name. Display units are the
// ones the menu shows (L in nH, C in uF, U in kV, P in torr); t0 alone is held in
// seconds, the menu converts it from and to microseconds. All zero at program start:
// there are no built-in defaults. R0 alone is no menu item and no record of the file.
struct PinchParameters {
  // Page 1: the two-component mixture.
  double Z1nuc = 0;  // nuclear charge of component 1
  double A1 = 0;     // mass of what is introduced per molecule of component 1 (atom mass A1/mb1)
  int16_t mb1 = 0;   // atoms per molecule of component 1
  double ksi1 = 0;   // volumic abundance of component 1
  int16_t Out = 0;   // output mode: 1 screen, 2 also printer, 3 also "PZ41.OUT"
  double Z2nuc = 0;
  double A2 = 0;
  int16_t mb2 = 0;
  double ksi2 = 0;

  // Page 2: the discharge set-up.
  double P = 0;    // torr, total pressure at the axis
  double H = 0;    // cm, distance between the electrodes
  double R = 0;    // cm, initial radius of the pinching gas
  double U = 0;    // kV, initial battery voltage
  double L = 0;    // nH, total circuit inductance
  double C = 0;    // uF, battery capacity
  double ALF = 0;  // aspect ratio h/r of the neck
  int16_t im = 0;  // integration steps between two output rows
  double Bz = 0;   // G, frozen-in axial field

  // Page 3: program parameters.
  double Rdist = 0;  // cm, radius at which the neutral gas density falls by exp(-1)
  double Rs = 0;     // cm, initial inner radius of the ionized shell
  double t0 = 0;     // s, moment of initiating the discharge
  double T1low = 0;  // eV, first temperature window of the radiated-energy summary
  double T1up = 0;
  double T2low = 0;  // eV, second window
  double T2up = 0;

  // Records 19 and 20 of the defaults file, kept byte for byte to be written back.
  std::array<uint8_t, 8> reserved19{};
  std::array<uint8_t, 8> reserved20{};

  // Beyond the menu and the defaults file: the bank's own resistance, in series with L
  // outside the column (capacitors, switch, cables), in mOhm. Set by name only (--set
  // R0=8, a scan, a fit, the Python module); 0, the loss-free circuit, unless set.
  double R0 = 0;
};

}  // namespace micropinch
