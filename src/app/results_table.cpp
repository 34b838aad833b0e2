/*
 * Writes one row of the results table, its loss columns and the closing summary of a run as text
 * from a PinchState. The summary ends its own lines, while the row and the loss columns leave that
 * to the caller, so that both fit on one line.
 */
#include "app/results_table.h"

#include "console/number_format.h"

namespace micropinch {

void WriteTableRow(TextStream& out, const PinchState& s, double bennettRatio) {
  WriteFixed(out, s.time * 1e6, 7, 6);
  out.Write(' ');
  WriteInteger(out, s.stage, 0);
  // Without a mark nothing is written, not even a blank, which makes the row one character
  // shorter.
  if (s.trappingMark != '\0') out.Write(s.trappingMark);
  WriteMantExp(out, s.radius);
  WriteMantExp(out, s.temperature);
  WriteMantExp(out, s.electronDensity * 1e20);
  WriteMantExp(out, s.linearIonDensity * 1e20);
  WriteMantExp(out, s.current);
  out.Write(s.anomalousMark);
  WriteMantExp(out, bennettRatio);
  WriteMantExp(out, -s.velocity);
  WriteMantExp(out, s.opticalDepth);
}

void WriteLossColumns(TextStream& out, const PinchState& s) {
  WriteMantExp(out, s.Qcoul);
  WriteMantExp(out, s.Qan);
  WriteMantExp(out, s.Qmag);
  WriteMantExp(out, s.Qouf);
  WriteMantExp(out, s.Qrad);
}

void WriteRunSummary(TextStream& out, const PinchState& s) {
  out.Write("Qrad(T1)=");
  WriteMantExp(out, s.radEnergy1);
  out.Write("J   time(T1)=");
  WriteMantExp(out, s.windowTime1);
  out.Write("s   netau(T1)=");
  WriteMantExp(out, s.neTau1);
  out.EndLine();
  out.Write("Qrad(T2)=");
  WriteMantExp(out, s.radEnergy2);
  out.Write("J   time(T2)=");
  WriteMantExp(out, s.windowTime2);
  out.Write("s   netau(T2)=");
  WriteMantExp(out, s.neTau2);
  out.EndLine();
}

}  // namespace micropinch
