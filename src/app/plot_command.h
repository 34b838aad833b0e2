#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace micropinch {

// What `micropinch plot` is asked.
struct PlotCommandLine {
  std::string csvPath;               // the run's CSV file (--batch --csv)
  std::vector<std::string> columns;  // --columns NAME,NAME,...
  std::string outputPath;            // --output FIGURE (.png, .svg, .pdf)
  bool help = false;
  std::string error;  // set when the command line cannot be understood
};

PlotCommandLine ParsePlotCommandLine(const std::vector<std::string>& args);
std::string PlotUsageText();

// micropinch plot RUN.csv --columns NAME,... --output FIGURE: the columns of a run's
// CSV file against its time as a figure (figures/columns_figure.h). Returns the exit
// code: 0 done, 2 a command line, file or column it refuses, 3 a figure it could not
// write. Messages go to `errors`, the usage text for --help to `out`.
int RunPlotCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* errors);

}  // namespace micropinch
