#include "plots/result_plots.h"

#include <cctype>
#include <string>

#include "console/number_format.h"
#include "plots/range_dialogue.h"
#include "plots/result_pictures.h"
#include "plots/result_series.h"

namespace micropinch {

namespace {

void Line(TextStream& out, const std::string& text) {
  out.Write(text);
  out.EndLine();
}

// Opens graphics as the pictures want it (driver detected, mode 0). False, with a line
// on the console, when the device cannot be opened.
bool OpenPictures(ResultPlotsServices& io) {
  const int16_t requestedDriver = 0;
  int16_t mode = 0;
  if (io.plot.OpenGraphics(requestedDriver, mode, io.driverPath)) return true;
  Line(io.out, "The plots cannot be shown: the graphics device cannot be opened (error " +
                   std::to_string(io.plot.context().driver) + ").");
  return false;
}

// A key of a picture, upper case. A key without a character code is one key here: its
// scan code is taken too, so that an arrow or function key moves on by one picture
// instead of counting twice (and the down arrow's scan code, that of "P", printing).
int PictureKey(Console& console) {
  int k = console.GetKey();
  if (k == 0) {
    console.GetKey();
    return 0;
  }
  return k < 128 ? std::toupper(k) : k;
}

// The line that says that the pictures of a run whose time never advanced show every
// sample at the one time of them all.
void TellTimeStood(TextStream& out, const PlotSeries& series) {
  char time[40];
  FormatScientific(time, sizeof time, series.time[1], 15);
  Line(out, std::string("The time did not advance in this run (its steps are too short to change") +
                time + " us): the pictures show every sample at that time since the start.");
}

// One pass of the pictures; returns normally with graphics still open.
void ShowPictures(ResultPlotsServices& io, const PlotSeries& series, const PlotRanges& ranges,
                  int repetition, bool waitForKeys) {
  PlotLibrary& plot = io.plot;
  DefineResultScales(plot, ranges);
  plot.SelectWindow(0);
  plot.ClearWindow();
  bool first = true;
  for (int n = 1; n <= kResultPictures; ++n) {
    if (!ResultPictureShown(n, ranges)) {
      if (waitForKeys) Line(io.out, ResultPictureSkipped(n, ranges));
      continue;
    }
    if (!first) plot.ClearWindow();
    first = false;
    DrawResultPicture(plot, n, series, ranges);
    if (io.pictureDrawn) io.pictureDrawn(repetition, n);
    if (!waitForKeys) continue;
    Line(io.out, "Picture " + std::to_string(n) + " of " + std::to_string(kResultPictures) + ", " +
                     ResultWindowCaption(ResultPictureWindow(n)) +
                     ": P prints it, any other key goes on.");
    if (PictureKey(io.console) == 'P' && io.hardCopy) {
      std::string printer, error;
      if (io.hardCopy(&printer, &error)) {
        Line(io.out, "Picture " + std::to_string(n) + " went to the printer " + printer + ".");
      } else {
        Line(io.out, "Picture " + std::to_string(n) + " was not printed: " + error);
      }
    }
  }
}

}  // namespace

void ShowResultPlots(ResultPlotsServices& io, PlotSeries& series) {
  DefineResultWindows(io.plot);
  PlotRanges ranges = DeriveResultSeries(series);
  for (int repetition = 1;; ++repetition) {
    RunRangeDialogue(io.console, io.out, ranges);
    io.out.EndLine();
    io.console.Present();
    const TextScreen textScreen = io.console.screen();
    if (!OpenPictures(io)) return;
    if (io.presentationNote) {  // where the pictures go, while they are shown
      const std::string note = io.presentationNote();
      if (!note.empty()) Line(io.out, note);
    }
    if (TimeStood(series)) TellTimeStood(io.out, series);
    ShowPictures(io, series, ranges, repetition, true);
    io.plot.CloseGraphics();
    io.console.RestoreScreen(textScreen);
    if (io.presentationNote) {
      const std::string note = io.presentationNote();
      if (!note.empty()) Line(io.out, note);
    }
    io.out.Write("Repeat plots ? (y/n): ");
    int k = io.console.GetKey();
    if (k > 0 && k < 128) k = std::toupper(k);
    if (k != 'Y') return;
  }
}

bool WriteResultPictures(ResultPlotsServices& io, PlotSeries& series) {
  DefineResultWindows(io.plot);
  const PlotRanges ranges = DeriveResultSeries(series);
  if (!OpenPictures(io)) return false;
  if (TimeStood(series)) TellTimeStood(io.out, series);
  ShowPictures(io, series, ranges, 1, false);
  io.plot.CloseGraphics();
  return true;
}

}  // namespace micropinch
