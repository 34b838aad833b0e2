#pragma once

namespace micropinch {

// Mean ion charge of a mixture component at temperature T (eV > 0), from its nuclear
// charge Z and the temperatures tNe and tLi (eV) at which it keeps 10 and 3 bound
// electrons. Light elements (Z < 10) lose all but a residual 1/T; heavier ones pass
// continuously through Ne-like (Z - 10 at tNe), Li-like (Z - 3 at tLi) and H-like
// (Z - 1 at 5 tLi) states towards full stripping. A component with Z = 10 below tNe has
// no free electrons.
double MeanCharge(double T, double tNe, double tLi, double Z);

}  // namespace micropinch
