#pragma once

#include "console/text_stream.h"
#include "model/pinch_state.h"
#include "model/state_helpers.h"  // BennettRatio, the column "dB"

namespace micropinch {

// The results table: one row for every output interval of the run.

// The console shows the first header; the printer and the results file get both on
// one line, since their rows carry the five loss columns too.
inline constexpr const char* kHeaderLine1 =
    " t,mks  st,cr R,cm   T,eV    Ne,cm-3 Ni,cm-1 CUR,A  an   dB   V,cm/s    tau";
inline constexpr const char* kHeaderLine2 = "    Qcoul  Qan,W/cm Qmag  Qouf,W/cm Qrad  ";

// The columns "t,mks" to "tau", without a line end: 77 characters while the time is
// below 10 us, one more from then on.
void WriteTableRow(TextStream& out, const PinchState& state, double bennettRatio);
// The five power columns Qcoul, Qan, Qmag, Qouf, Qrad (W/cm), without a line end.
void WriteLossColumns(TextStream& out, const PinchState& state);
// The radiated energy, the time spent and ne*tau in the two temperature windows.
void WriteRunSummary(TextStream& out, const PinchState& state);

}  // namespace micropinch
