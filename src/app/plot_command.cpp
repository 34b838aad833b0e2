/*
 * Runs the plot command: arguments become a PlotCommandLine, the CSV text a CsvTable, the chosen
 * columns a Figure, and the figure a file. Parsing reports through the `error` field and prints
 * nothing; RunPlotCommand does the printing and picks the exit code. WriteFigure comes last, so a
 * refused command line, table or column returns before the output is written.
 */
#include "app/plot_command.h"

#include <fstream>
#include <iterator>

#include "app/exit_codes.h"
#include "figures/columns_figure.h"
#include "figures/csv_table.h"
#include "figures/draw_figure.h"

namespace micropinch {

PlotCommandLine ParsePlotCommandLine(const std::vector<std::string>& args) {
  PlotCommandLine cl;
  // Kept apart from cl.columns, which stays empty after a value such as "," and so could not show
  // that the option was already given.
  bool haveColumns = false;
  for (size_t i = 0; i < args.size() && cl.error.empty(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it starts with, so "--output --help" names a file "--help".
    // Advancing `i` keeps the loop from reading the value again as an argument.
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        cl.error = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--columns") {
      if (haveColumns) {
        cl.error = "--columns is given twice";
      } else if (value(&v)) {
        haveColumns = true;
        size_t at = 0;
        // Empty names are skipped: "a,,b" gives a at 0, nothing at 2 and b at 3. The last name
        // ends at v.size(), here 4, which puts `at` at 5 and ends the loop.
        while (at <= v.size()) {
          const size_t comma = std::min(v.find(',', at), v.size());
          if (comma > at) cl.columns.push_back(v.substr(at, comma - at));
          at = comma + 1;
        }
      }
    } else if (a == "--output") {
      // An empty value is refused by value(), so a path that is not empty means the option was
      // given before.
      if (!cl.outputPath.empty()) {
        cl.error = "--output is given twice";
      } else {
        value(&cl.outputPath);
      }
    } else if (a.size() > 1 && a[0] == '-') {
      cl.error = "plot: unknown option " + a;
    } else if (cl.csvPath.empty()) {
      cl.csvPath = a;
    } else {
      cl.error = "plot: unexpected argument " + a;
    }
  }
  // With --help the required arguments may be missing, but an argument refused after it still sets
  // the error.
  if (!cl.error.empty() || cl.help) return cl;
  if (cl.csvPath.empty()) {
    cl.error = "plot needs a run's CSV file (micropinch --batch --csv RUN.csv)";
  } else if (cl.columns.empty()) {
    cl.error = "plot needs --columns NAME,NAME,...";
  } else if (cl.outputPath.empty()) {
    cl.error = "plot needs --output FIGURE (.png, .svg or .pdf)";
  } else {
    cl.error = FigureNameProblem("--output", cl.outputPath);
  }
  return cl;
}

std::string PlotUsageText() {
  return "Usage: micropinch plot RUN.csv --columns NAME,NAME... --output FIGURE\n"
         "\n"
         "Draws columns of a run's CSV file (micropinch --batch SETUP --csv RUN.csv)\n"
         "against its time_us column, one panel each, sharing the time axis.\n"
         "\n"
         "  --columns NAME,...  the columns, by the names of the file's header\n"
         "                    (radius_cm,current_A,Te_eV); one to 8\n"
         "  --output FIGURE   the figure: PNG, SVG or PDF by the name's extension\n"
         "\n"
         "Exit codes: 0 done; 2 a command line, file or column it refuses;\n"
         "3 the figure could not be written.\n";
}

int RunPlotCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* errors) {
  const PlotCommandLine cl = ParsePlotCommandLine(arguments);
  // The error is tested before help, so "--help --bad" is refused rather than answered with the
  // usage on `out`.
  if (!cl.error.empty()) {
    std::fprintf(errors, "micropinch: %s\n\n%s", cl.error.c_str(), PlotUsageText().c_str());
    return kExitRefused;
  }
  if (cl.help) {
    std::fputs(PlotUsageText().c_str(), out);
    return kExitDone;
  }
  std::ifstream in(cl.csvPath, std::ios::binary);
  if (!in) {
    std::fprintf(errors, "micropinch: cannot read %s\n", cl.csvPath.c_str());
    return kExitRefused;
  }
  const std::string text(std::istreambuf_iterator<char>(in), {});
  CsvTable table;
  Figure figure;
  std::string error;
  // The || builds the figure only from a table that parsed; either failure leaves its message in
  // the same `error`.
  if (!ParseCsvTable(text, cl.csvPath, &table, &error) ||
      !ColumnsFigure(table, cl.columns, cl.csvPath, &figure, &error)) {
    std::fprintf(errors, "micropinch: %s\n", error.c_str());
    return kExitRefused;
  }
  if (!WriteFigure(figure, cl.outputPath, &error)) {
    std::fprintf(errors, "micropinch: cannot write the figure %s: %s\n", cl.outputPath.c_str(),
                 error.c_str());
    return kExitNotWritten;
  }
  return kExitDone;
}

}  // namespace micropinch
