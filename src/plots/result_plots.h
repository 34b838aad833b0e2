#pragma once

#include <functional>
#include <string>

#include "console/console.h"
#include "console/text_stream.h"
#include "plotlib/plot_library.h"
#include "plots/plot_series.h"

namespace micropinch {

// What the result plots run on, made by the program.
struct ResultPlotsServices {
  Console& console;
  TextStream& out;  // the standard output, attached to the console
  PlotLibrary& plot;
  std::string driverPath;  // where the graphics device looks for its files first
  // Picture `picture` of repetition `repetition` (both from 1) is complete; the program
  // presents it (names its file, or writes it in batch mode). May be empty.
  std::function<void(int repetition, int picture)> pictureDrawn;
  // Prints the graphics screen on the printer: true once the printer has taken the
  // whole copy, with *printer naming it ("LPT1.PRN"); false with *error, one line, when
  // it could not.
  std::function<bool(std::string* printer, std::string* error)> hardCopy;
  // One line that says where the pictures went (PNG files without a display), shown
  // after the pictures; empty for none.
  std::function<std::string()> presentationNote;
};

// The interactive result plots: the derived series once, then repetitions of the range
// dialogue, the pictures in graphics mode (each waits for a key; "P" prints it) and the
// question "Repeat plots ? (y/n): ". While graphics is open the console says which
// picture is shown and which keys act; when graphics closes the text screen is back as
// it was. A graphics device that cannot be opened is told in one line and the plots
// end. REQUIRES: at least one sample.
void ShowResultPlots(ResultPlotsServices& services, PlotSeries& series);

// For scripts: every picture of the run once, with the data limits, no dialogue and no
// keys; each picture is handed to pictureDrawn. False, with one line on the console,
// when graphics could not be opened.
bool WriteResultPictures(ResultPlotsServices& services, PlotSeries& series);

}  // namespace micropinch
