/*
 * Turns the argument vector into a CommandLine without opening a file or printing, so that a
 * mistake is handed back as text in its error field. The first argument picks the command: fit and
 * plot get the rest of the line unread, scan and merge set a flag and go through the same loop as
 * a plain run. That loop reads options and plain arguments in order and stops at the first
 * mistake. Only a line read without mistake goes on to Mismatch, which judges the combination of
 * options, and the default setup name is filled in last.
 */
#include "app/command_line.h"

#include <charconv>
#include <string_view>

#include "params/defaults_file.h"

namespace micropinch {

namespace {

// A setup file may follow --batch, --list and scan; a following option or nothing means
// the default.
void TakeSetup(int argc, const char* const* argv, int* i, CommandLine* cl) {
  // An argument that does not begin with two dashes is taken as the setup, so in "--batch fonts"
  // the word fonts is the setup and not the driver path. Stepping the caller's index keeps the
  // main loop from reading the name again as a plain argument. With nothing taken, setupPath stays
  // as it was.
  if (*i + 1 < argc && std::string_view(argv[*i + 1]).substr(0, 2) != "--") {
    cl->setupPath = argv[++*i];
  }
}

// The options that belong to one command only, and what the others may not take.
std::string Mismatch(const CommandLine& cl) {
  // Returns the first rule broken, or an empty string when the options fit together. The merge and
  // scan blocks each return at their end, so the checks below them see neither command.
  if (cl.merge) {
    if (cl.parts.empty()) return "merge needs the parts of a scan: merge PART... [--output FILE]";
    // outputPath is the one option field missing from this list, because merge may write to a
    // file. jobs > 0 can stand for "given" since the parser refuses 0.
    if (cl.batch || cl.list || !cl.overrides.empty() || !cl.varies.empty() || cl.jobs > 0 ||
        !cl.shard.empty() || !cl.resumePath.empty() || !cl.csvPath.empty() ||
        !cl.plotsDir.empty() || !cl.printer.empty() || !cl.testCardPath.empty() ||
        !cl.plotPath.empty() || !cl.plotValue.empty())
      return "merge takes only the parts and --output";
    return "";
  }
  if (cl.scan) {
    if (cl.varies.empty()) return "scan needs --vary NAME=VALUES";
    if (cl.batch || cl.list) return "scan does not take --batch or --list";
    if (!cl.csvPath.empty() || !cl.plotsDir.empty() || !cl.printer.empty() ||
        !cl.testCardPath.empty())
      return "scan takes only a setup, --vary, --set, --output, --resume, --jobs, --shard, "
             "--plot and --plot-value";
    // Both name the file that the scan writes, so only one can hold. After this check at most one
    // of the two paths is set, and the next one asks for exactly one when a figure is wanted.
    if (!cl.outputPath.empty() && !cl.resumePath.empty())
      return "--resume FILE continues the scan in FILE: give --output or --resume, not both";
    if (!cl.plotPath.empty() && cl.outputPath.empty() && cl.resumePath.empty())
      return "--plot draws the scan from its file: give --output FILE (or --resume FILE)";
    if (cl.plotPath.empty() && !cl.plotValue.empty())
      return "--plot-value NAME chooses what --plot FIGURE shows: give --plot too";
    return "";
  }
  // From here on the line is a plain, --batch or --list run, and what belongs to scan is refused.
  if (!cl.resumePath.empty()) return "--resume belongs to scan";
  if (!cl.plotPath.empty() || !cl.plotValue.empty())
    return "--plot and --plot-value belong to scan (--plots DIR writes a run's pictures)";
  if (!cl.varies.empty() || !cl.outputPath.empty() || cl.jobs > 0 || !cl.shard.empty())
    return "--vary, --output, --jobs and --shard belong to scan";
  if (cl.batch && cl.list) return "--batch and --list do not go together";
  // A plain run has nowhere to apply overrides here: "--set P=1" alone ends in this message, while
  // "--list --set U=20" passes.
  if (!cl.overrides.empty() && !cl.batch && !cl.list)
    return "--set works with --batch, --list and scan";
  if (!cl.csvPath.empty() && cl.list) return "--csv needs a run, not --list";
  return "";
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  // Kept apart from driverPath so that an empty first argument also counts as given.
  bool haveDriverPath = false;
  int first = 1;
  // Command words count only in first place. In "fonts scan" the word scan is a second plain
  // argument and is refused.
  if (argc > 1 && std::string_view(argv[1]) == "fit") {
    // The fit command reads its own arguments.
    cl.fit = true;
    // With argc 2 the range is empty, which leaves no arguments. The early return also skips
    // Mismatch and the default setup, so none of the rules below touch this command.
    cl.fitArguments.assign(argv + 2, argv + argc);
    return cl;
  }
  if (argc > 1 && std::string_view(argv[1]) == "plot") {
    // So does the plot command.
    cl.plot = true;
    cl.plotArguments.assign(argv + 2, argv + argc);
    return cl;
  }
  if (argc > 1 && std::string_view(argv[1]) == "scan") {
    cl.scan = true;
    first = 2;
  } else if (argc > 1 && std::string_view(argv[1]) == "merge") {
    cl.merge = true;
    first = 2;
  }
  // The views point into argv, which outlives this call, so no copy is needed.
  std::vector<std::string_view> given;  // the options that may be given once
  for (int i = first; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the next argument whatever it looks like, even one that begins with dashes. When there
    // is none it sets the error and leaves the target unchanged, so callers must look at cl.error
    // before using the result.
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        cl.error = std::string(a) + " needs a value";
        return;
      }
      *into = argv[++i];
    };
    // A value given once, not empty (`what` it must be).
    auto once = [&](std::string* into, const char* what) {
      for (std::string_view g : given) {
        if (g == a) {
          cl.error = std::string(a) + " is given twice";
          return;
        }
      }
      // Noted by option name, so a repeat is refused even with the same value. The emptiness test
      // after value() runs only without an error; otherwise "--output" at the end of the line
      // would lose its "needs a value" message.
      given.push_back(a);
      value(into);
      if (cl.error.empty() && into->empty()) cl.error = std::string(a) + " needs " + what;
    };
    // Goes through a local string so that a missing value adds no empty entry to the list. Repeats
    // are allowed and keep their order.
    auto push = [&](std::vector<std::string>* into) {
      std::string v;
      value(&v);
      if (cl.error.empty()) into->push_back(v);
    };
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--printer") {
      value(&cl.printer);
    } else if (a == "--plots") {
      once(&cl.plotsDir, "the name of a folder, not an empty one");
    } else if (a == "--test-card") {
      value(&cl.testCardPath);
    } else if (a == "--batch") {
      cl.batch = true;
      TakeSetup(argc, argv, &i, &cl);
    } else if (a == "--list") {
      cl.list = true;
      TakeSetup(argc, argv, &i, &cl);
    } else if (a == "--set") {
      push(&cl.overrides);
    } else if (a == "--csv") {
      once(&cl.csvPath, "the name of a file, not an empty one");
    } else if (a == "--vary") {
      push(&cl.varies);
    } else if (a == "--output") {
      once(&cl.outputPath, "a file name");
    } else if (a == "--resume") {
      once(&cl.resumePath, "a file name");
    } else if (a == "--plot") {
      once(&cl.plotPath, "a file name");
    } else if (a == "--plot-value") {
      once(&cl.plotValue, "a column of the scan");
    } else if (a == "--shard") {
      once(&cl.shard, "K/N or slurm");
    } else if (a == "--jobs") {
      std::string n;
      value(&n);
      // from_chars stops at the first character that is no digit, so "4x" reads 4 but leaves end
      // short of the text's end and is refused. An empty or overflowing number comes back in ec,
      // and 0 and 1025 fail the range test. The check of cl.error keeps the message for a missing
      // value.
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), cl.jobs);
      if (cl.error.empty() &&
          (ec != std::errc() || end != n.data() + n.size() || cl.jobs < 1 || cl.jobs > kMaxJobs))
        cl.error =
            "--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) + ", not " + n;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is too short for this test and counts as a plain argument.
      cl.error = "unknown option " + std::string(a);
    } else if (cl.merge) {
      // Plain arguments are collected wherever they stand, so parts may come before and after
      // --output.
      cl.parts.emplace_back(a);
    } else if (cl.scan && cl.setupPath.empty()) {
      // Relies on setupPath being still empty to know the first plain argument. A second one fails
      // this test and the next, which leaves scan out, and ends as unexpected.
      cl.setupPath = std::string(a);
    } else if (!haveDriverPath && !cl.scan) {
      // A path of 70 characters keeps its first 66; a shorter one is unchanged.
      cl.driverPath = std::string(a.substr(0, kDriverPathLimit));
      haveDriverPath = true;
    } else {
      cl.error = "unexpected argument " + std::string(a);
    }
    // Ends at the first mistake, so a later one cannot overwrite its message. Fields filled before
    // it keep their values.
    if (!cl.error.empty()) break;
  }
  // A request for help or the version is exempt from the combination rules, so "scan --help" needs
  // no --vary. Mistakes found in the loop still stand.
  if (cl.error.empty() && !cl.help && !cl.version) cl.error = Mismatch(cl);
  // Has to wait until the loop is over: with the default already in place, "scan base.pz" would
  // find setupPath taken and refuse base.pz.
  if ((cl.batch || cl.list || cl.scan) && cl.setupPath.empty()) cl.setupPath = kDefaultsFileName;
  return cl;
}

// The limit of 66 characters and the name setup41.pz are written out in the text, so a change of
// kDriverPathLimit or kDefaultsFileName has to be repeated here by hand.
std::string UsageText() {
  return "Usage: micropinch [OPTIONS] [DIR]\n"
         "       micropinch --batch [SETUP] [--set NAME=VALUE]... [OPTIONS] [DIR]\n"
         "       micropinch --list [SETUP] [--set NAME=VALUE]...\n"
         "       micropinch scan [SETUP] --vary NAME=VALUES... [--set NAME=VALUE]...\n"
         "                  [--output FILE | --resume FILE] [--jobs N] [--shard K/N]\n"
         "                  [--plot FIGURE [--plot-value NAME]]\n"
         "       micropinch merge PART... [--output FILE]\n"
         "       micropinch fit [SETUP] --trace FILE --free NAME[=LO:HI]... [OPTIONS]\n"
         "                  (micropinch fit --help for its options)\n"
         "       micropinch plot RUN.csv --columns NAME,... --output FIGURE\n"
         "\n"
         "Simulates the radial compression of a plasma column in a Z-pinch-like discharge.\n"
         "Without --batch the program asks for its parameters on a three-page menu,\n"
         "keeping them in setup41.pz in the current directory.\n"
         "\n"
         "  DIR               where the plots look for their font files first\n"
         "                    (cut to 66 characters; default the system's font folder)\n"
         "  --batch [SETUP]   run once from SETUP (default setup41.pz) without intro,\n"
         "                    menu or keyboard; the console text goes to standard output\n"
         "  --printer TARGET  the printer: a device or file (appended to), or |COMMAND,\n"
         "                    a pipe to a command such as \"|lp -o raw\"\n"
         "                    (default $MICROPINCH_PRINTER, else the file LPT1.PRN)\n"
         "  --plots DIR       write each result picture as a PNG file into DIR; with\n"
         "                    --batch, all pictures of the run, without dialogue\n"
         "  --set NAME=VALUE  with --batch, --list or scan: set a parameter by its menu\n"
         "                    name in the menu's unit after the setup is read (P=5, t0=0.5)\n"
         "  --list [SETUP]    show the setup's three parameter tables and end\n"
         "  --csv FILE        also write every table row to the CSV file FILE, and the\n"
         "                    run's inputs, stop and summary to FILE.json\n"
         "\n"
         "  scan [SETUP]      run every setup of a grid, one CSV line each\n"
         "  --vary NAME=VALUES  a varied parameter (one to three): a list V1,V2,... or a\n"
         "                    range FROM:TO:COUNT, or FROM:TO:COUNT:log\n"
         "  --output FILE     the scan's CSV into FILE instead of standard output, and\n"
         "                    its record (which scan it is) into FILE.json\n"
         "  --jobs N          setups run at once (default: SLURM_CPUS_PER_TASK in a Slurm\n"
         "                    job, else every usable core)\n"
         "  --resume FILE     continue the scan that FILE holds (cut short), or start it\n"
         "  --shard K/N       only the K-th of N interleaved parts of the grid; slurm:\n"
         "                    the part of this task of a Slurm job array\n"
         "  --plot FIGURE     after the scan, its figure (PNG, SVG or PDF by the name's\n"
         "                    extension) from its --output FILE: a line for one varied\n"
         "                    parameter, a map for two, a map for each value of a third\n"
         "  --plot-value NAME the column of the scan that the figure shows\n"
         "                    (default peak_current_A)\n"
         "  merge PART...     the parts of a scan (--shard) into the whole scan, checked\n"
         "  fit [SETUP]       fit parameters of the setup to a measured current trace\n"
         "  plot RUN.csv      the columns of a run's --csv file against time, as a figure\n"
         "  --test-card FILE  draw the graphics test card into the PNG file FILE, and the\n"
         "                    axes card beside it (FILE.png gives FILE-axes.png), and end\n"
         "  --help            show this text and end\n"
         "  --version         show the version and end\n"
         "\n"
         "Exit codes: 0 normal end; 1 too many table rows, a fatal error or ended input;\n"
         "2 a setup the batch mode refuses or a command line it cannot understand;\n"
         "3 a file asked for (--plots, --csv, scan's output) could not be written;\n"
         "4 a batch run's printer, results file or standard output did not get all\n"
         "of its text;\n"
         "130 ended with Ctrl-C, 143 by SIGTERM (a scan after its last whole line, a fit\n"
         "with nothing written).\n";
}

}  // namespace micropinch
