#include "app/command_line.h"

#include <string_view>

#include "params/defaults_file.h"

namespace micropinch {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  bool haveDriverPath = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        cl.error = std::string(a) + " needs a value";
        return;
      }
      *into = argv[++i];
    };
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--printer") {
      value(&cl.printer);
    } else if (a == "--plots") {
      value(&cl.plotsDir);
    } else if (a == "--test-card") {
      value(&cl.testCardPath);
    } else if (a == "--batch") {
      cl.batch = true;
      // The setup file is optional; a following option or nothing means the default.
      if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--")
        cl.setupPath = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      cl.error = "unknown option " + std::string(a);
    } else if (!haveDriverPath) {
      cl.driverPath = std::string(a.substr(0, kDriverPathLimit));
      haveDriverPath = true;
    } else {
      cl.error = "unexpected argument " + std::string(a);
    }
    if (!cl.error.empty()) break;
  }
  if (cl.batch && cl.setupPath.empty()) cl.setupPath = kDefaultsFileName;
  return cl;
}

std::string UsageText() {
  return "Usage: micropinch [OPTIONS] [DIR]\n"
         "       micropinch --batch [SETUP] [OPTIONS] [DIR]\n"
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
         "  --test-card FILE  draw the graphics test card into the PNG file FILE, and the\n"
         "                    axes card beside it (FILE.png gives FILE-axes.png), and end\n"
         "  --help            show this text and end\n"
         "  --version         show the version and end\n"
         "\n"
         "Exit codes: 0 normal end; 1 too many table rows, a fatal error or ended input;\n"
         "2 a setup the batch mode refuses or a command line it cannot understand;\n"
         "3 --batch --plots could not write the pictures; 4 a batch run's printer,\n"
         "results file or standard output did not get all of its text;\n"
         "130 ended with Ctrl-C.\n";
}

}  // namespace micropinch
