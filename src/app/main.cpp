// micropinch: the program's entry. It reads the command line, makes the platform
// services (terminal or transcript, printer, program-end handlers), runs the program
// and decides the exit code; everything else lives in the libraries.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/fit_command.h"
#include "app/merge_command.h"
#include "app/output_names.h"
#include "app/picture_screen.h"
#include "app/plot_command.h"
#include "app/program.h"
#include "app/scan_command.h"
#include "app/setup_list.h"
#include "app/test_card.h"
#include "console/console.h"
#include "graphics/absent_mouse_driver.h"
#include "graphics/presenter_choice.h"
#include "host/printer_device.h"
#include "host/program_exit.h"
#include "host/terminal.h"
#include "host/termination_handlers.h"
#include "host/transcript.h"
#include "plotlib/mouse.h"

namespace micropinch {
namespace {

// The standard output is redirected and the terminal would stay blank: say where the
// console text goes instead and where the keys come from.
void SayWhereTheTranscriptGoes() {
  std::fprintf(stderr,
               "micropinch: the standard output is not a terminal: writing a plain transcript "
               "to %s and reading the keys from the standard input%s\n",
               DescribeOutput(STDOUT_FILENO).c_str(),
               ::isatty(STDIN_FILENO) ? ", a line at a time when Enter is pressed" : "");
}

int RunProgram(int argc, char** argv) {
  CommandLine cl = ParseCommandLine(argc, argv);
  // One line says what cannot be understood; --help shows the usage.
  if (!cl.error.empty()) {
    std::fprintf(stderr, "micropinch: %s\n", cl.error.c_str());
    return 2;
  }
  if (cl.fit) return RunFitCommand(cl.fitArguments, stdout, stderr);
  if (cl.plot) return RunPlotCommand(cl.plotArguments, stdout, stderr);
  if (cl.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("micropinch %s\n", MICROPINCH_VERSION);
    return 0;
  }

  // Scripts' commands: no console, no keyboard, no printer.
  if (cl.scan) return RunScanCommand(cl, stderr);
  if (cl.merge) return RunMergeCommand(cl, stderr);

  const std::string printerTarget =
      ChoosePrinterTarget(cl.printer.c_str(), std::getenv("MICROPINCH_PRINTER"));
  const std::string clash = OutputNameClash(cl, FilesOfRun(cl, printerTarget));
  if (!clash.empty()) {
    std::fprintf(stderr, "micropinch: %s\n", clash.c_str());
    return 2;
  }
  if (cl.list) return ListSetup(cl, stdout, stderr);

  if (!cl.testCardPath.empty()) {
    std::string error;
    if (!WriteTestCard(cl.testCardPath, cl.driverPath, &error)) {
      std::fprintf(stderr, "micropinch: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  // Start-up in its order: the printer (opened only when something is printed), the
  // console and keyboard, then the mouse support.
  TerminationHandlers handlers;
  PrinterDevice printer(printerTarget);

  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<ScreenSink> transcript;
  std::unique_ptr<KeySource> streamKeys;
  KeySource* keys = nullptr;
  ScreenSink* sink = nullptr;
  if (!cl.batch) {
    if (!TerminalBuiltIn() && ::isatty(STDOUT_FILENO)) {
      std::fprintf(stderr,
                   "micropinch: this program was built without a terminal (ncurses), so its "
                   "menu cannot run here; --batch, scan, fit and merge work without one\n");
      return 1;
    }
    std::string why;
    terminal = Terminal::Open(&why);
    if (!why.empty())
      std::fprintf(stderr, "micropinch: %s; writing a plain transcript instead\n", why.c_str());
    else if (!terminal && !::isatty(STDOUT_FILENO))
      SayWhereTheTranscriptGoes();
  }
  if (terminal) {
    keys = terminal.get();
    sink = terminal.get();
    handlers.Install([&terminal] { terminal->Restore(); });
  } else {
    transcript = std::make_unique<TranscriptSink>(stdout);
    if (cl.batch) {
      streamKeys = std::make_unique<NoKeys>();
    } else {
      streamKeys = std::make_unique<StreamKeys>(STDIN_FILENO, stdout);
    }
    keys = streamKeys.get();
    sink = transcript.get();
  }

  // The graphics screen of the plots; its key source shows a picture whenever the
  // program waits for a key in graphics mode, and takes keys from the picture window.
  PresenterOptions presentation;
  presentation.plotsDirectory = cl.plotsDir;
  presentation.windowAllowed = !cl.batch;
  // Asked only where a window may open: a batch run makes no connection to a display.
  presentation.displayAvailable =
      presentation.windowAllowed && DisplayAvailable(&presentation.displayProblem);
  PictureScreen pictures(*keys, presentation);

  Console console(pictures.keys(), *sink);
  AbsentMouseDriver mouseDriver;  // this host has no PC mouse driver
  MouseSupport mouse{&mouseDriver, &handlers};
  MouseStartup(mouse);
  Program program(cl, ProgramServices{console, printer, handlers, "", &pictures, &mouse});
  int exitCode = 0;
  std::string message;
  try {
    exitCode = cl.batch ? program.RunBatch(stderr) : program.Run();
  } catch (const ProgramExit& e) {
    exitCode = e.exitCode();
    message = e.what();
  } catch (const std::exception& e) {
    exitCode = 1;
    message = std::string("micropinch: fatal error: ") + e.what();
  }
  console.Present();
  handlers.RunAll();
  if (transcript) transcript->CursorMoved();  // the last words on a line of their own
  std::fflush(stdout);
  if (!message.empty()) std::printf("%s\n", message.c_str());
  // A job still open when the program ends (the run's job ends with the run, each hard
  // copy's with the copy). Told apart from the data of standard output.
  std::string printerError;
  if (!printer.Finish(&printerError)) {
    std::fprintf(stderr, "micropinch: cannot print on %s: %s\n", printer.Name().c_str(),
                 printerError.c_str());
  }
  // A batch run's data is its standard output: when that could not be written whole,
  // the run lost output as it does with the printer or the results file.
  if (cl.batch && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    std::fprintf(stderr, "micropinch: cannot write the standard output\n");
    if (exitCode == kExitNormal || exitCode == kExitPlotsNotWritten) exitCode = kExitOutputLost;
  }
  return exitCode;
}

}  // namespace
}  // namespace micropinch

int main(int argc, char** argv) {
  return micropinch::RunProgram(argc, argv);
}
