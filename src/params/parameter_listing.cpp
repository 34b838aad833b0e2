/*
 * Writes each menu page as a fixed label row, a value row in matching column widths and a closing
 * separator. The program page adds a line of results taken from PinchState, so omega, currentMax
 * and axisDensity must be derived from the current parameters before it is listed.
 */
#include "params/parameter_listing.h"

#include <cmath>
#include <numbers>

#include "console/number_format.h"
#include "model/numeric.h"

namespace micropinch {

namespace {

// The first EndLine finishes the value row still open; the last one leaves a blank line.
void EndWithSeparator(TextStream& out) {
  out.EndLine();
  out.Write(kSeparatorLine);
  out.EndLine();
  out.EndLine();
}

// A derived value that cannot be computed (a zero inductance, capacity or density
// radius) shows as "n/a" in its field instead of an infinity or NaN.
void WriteDerived(TextStream& out, double value, bool defined, int width, int decimals) {
  if (defined && std::isfinite(value)) {
    WriteFixed(out, value, width, decimals);
    return;
  }
  // The 3 is the length of "n/a": width 6 gets three spaces in front, width 4 gets one.
  for (int i = 3; i < width; ++i) out.Write(' ');
  out.Write("n/a");
}

}  // namespace

// Closed form of the integral of 2 pi r exp(-r/Rdist) from 0 to R, times the axis density scaled
// by 1e20. Rdist is a divisor, so the caller has to rule out zero.
double TotalLinearDensity(const PinchParameters& p, const PinchState& s) {
  return 2e20 * std::numbers::pi * s.axisDensity * p.Rdist *
         (p.Rdist - (p.Rdist + p.R) * SafeExp(-p.R / p.Rdist));
}

void ListMixtureParameters(TextStream& out, const PinchParameters& p) {
  // The text before "(" or "," must stay the item's name in kMenuItems, in the same order; the
  // tests compare the two.
  out.Write("Z1nuc     A1     mb1     ksi1  Out(123) Z2nuc     A2     mb2     ksi2");
  out.EndLine();
  WriteFixed(out, p.Z1nuc, 3, 0);
  WriteFixed(out, p.A1, 8, 0);
  WriteInteger(out, p.mb1, 8);
  WriteFixed(out, p.ksi1, 10, 3);
  WriteInteger(out, p.Out, 7);
  WriteFixed(out, p.Z2nuc, 8, 0);
  WriteFixed(out, p.A2, 8, 0);
  WriteInteger(out, p.mb2, 7);
  WriteFixed(out, p.ksi2, 10, 3);
  EndWithSeparator(out);
}

void ListSetupParameters(TextStream& out, const PinchParameters& p) {
  out.Write("P(torr) H(cm)   R(cm)   U(kV)   L(nGn)  C(mkF)   ALF      im      Bz");
  out.EndLine();
  WriteFixed(out, p.P, 6, 3);
  WriteFixed(out, p.H, 6, 1);
  WriteFixed(out, p.R, 9, 3);
  WriteFixed(out, p.U, 7, 0);
  WriteFixed(out, p.L, 8, 0);
  WriteFixed(out, p.C, 9, 0);
  WriteFixed(out, p.ALF, 6, 0);
  WriteInteger(out, p.im, 9);
  WriteFixed(out, p.Bz, 7, 0);
  EndWithSeparator(out);
}

void ListProgramParameters(TextStream& out, const PinchParameters& p, const PinchState& s) {
  out.Write("Rdist,cm Rs,cm  t0,mks                ");
  out.Write("T1low,ev T1up,ev T2low,ev T2up,ev");
  out.EndLine();
  WriteFixed(out, p.Rdist, 7, 2);
  WriteFixed(out, p.Rs, 7, 2);
  WriteFixed(out, p.t0 * 1e6, 7, 2);
  // The wide field spans the gap left by items 4 and 5, which store nothing.
  WriteFixed(out, p.T1low, 23, 0);
  WriteFixed(out, p.T1up, 8, 0);
  WriteFixed(out, p.T2low, 9, 0);
  WriteFixed(out, p.T2up, 9, 0);
  EndWithSeparator(out);

  // The circuit values need a positive L*C (a finite, non-zero omega); the particle
  // count needs a density radius.
  bool circuitDefined = std::isfinite(s.omega) && s.omega > 0;
  out.Write("T/4 = ");
  // A quarter period is (pi/2)/omega, here in microseconds: omega = 1e6 gives 1.571. For a zero
  // omega the flag keeps the quotient from being shown.
  WriteDerived(out, 1570796.3267948965 / s.omega, circuitDefined, 6, 3);
  out.Write(" mks    CURmax = ");
  WriteDerived(out, 0.001 * s.currentMax, circuitDefined, 4, 0);
  out.Write(" kA");
  out.Write("    total Ni = ");
  double totalNi = TotalLinearDensity(p, s);
  if (p.Rdist != 0 && std::isfinite(totalNi)) {
    WriteMantExp(out, totalNi);
  } else {
    // Padded by hand, as WriteDerived handles only fixed-point values.
    out.Write("     n/a");
  }
  out.Write(" cm-1");
  out.EndLine();
  out.Write(kSeparatorLine);
  out.EndLine();
  out.EndLine();
}

}  // namespace micropinch
