#include "app/program.h"

#include <cctype>

#include "app/intro_screen.h"
#include "app/results_table.h"
#include "app/run_simulation.h"
#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "params/defaults_file.h"
#include "params/parameter_listing.h"
#include "params/parameter_menu.h"

namespace micropinch {

Program::Program(const CommandLine& commandLine, ProgramServices services)
    : commandLine_(commandLine),
      services_(services),
      resultsFile_(services.workingDirectory),
      channels_(params_, out_, &services.console, services.printer, resultsFile_) {}

int Program::Run() {
  AllocatePlotSeries(plots_);
  channels_.AttachScreen();
  lastKey_ = ShowIntroScreen(services_.console, out_);

  defaultsFileName_ = kDefaultsFileName;
  MenuContext menu{services_.console, out_, params_, state_, defaultsFileName_, 0};
  RunParameterMenu(menu);
  lastKey_ = menu.lastKey;

  int exitCode = RunAndReport();
  if (exitCode != kExitNormal) return exitCode;
  lastKey_ = AskForPlots();
  return kExitNormal;
}

int Program::RunBatch(std::FILE* errors) {
  AllocatePlotSeries(plots_);
  channels_.AttachScreen();
  const std::string& setup = commandLine_.setupPath;
  DefaultsLoad load = LoadDefaults(setup, params_);
  if (!load.opened) {
    std::fprintf(errors, "micropinch: cannot read the setup %s\n", setup.c_str());
    return kExitRefusedSetup;
  }
  for (const std::string& warning : load.warnings)
    std::fprintf(errors, "micropinch: %s\n", warning.c_str());
  std::vector<ParameterProblem> problems = ValidateParameters(params_);
  if (!problems.empty()) {
    std::fprintf(errors, "micropinch: the setup %s cannot be run:\n", setup.c_str());
    for (const ParameterProblem& p : problems) std::fprintf(errors, "  %s\n", p.message.c_str());
    return kExitRefusedSetup;
  }
  ComputeEscapeLogFactor(state_);
  DeriveMixtureAndCircuit(params_, state_);
  return RunAndReport();
}

// From the initial conditions to the run summary.
int Program::RunAndReport() {
  InitializeState(params_, state_);
  ShowTableHeader();
  CopyParameterListing();
  RunContext run{params_, state_, services_.console, out_, channels_, plots_, 0, {}};
  RunEnd end = RunSimulation(run);
  if (run.lastKey != 0) lastKey_ = run.lastKey;
  return end == RunEnd::kSampleStoreFull ? kExitTooManyRows : kExitNormal;
}

// The header on row 3; the table then scrolls in rows 5 to 25 below it.
void Program::ShowTableHeader() {
  Console& console = services_.console;
  console.ClearTextWindow();
  out_.EndLine();
  out_.EndLine();
  out_.Write(kHeaderLine1);
  out_.EndLine();
  out_.EndLine();
  console.SetTextWindow(1, 5, 79, 25);
}

// The three parameter tables and the full header, to the printer or the results file
// only, before the first row.
void Program::CopyParameterListing() {
  channels_.CopyToOutChannel([this](TextStream& out) {
    ListMixtureParameters(out, params_);
    ListSetupParameters(out, params_);
    ListProgramParameters(out, params_, state_);
    out.EndLine();
    out.Write(kHeaderLine1);
    out.Write(kHeaderLine2);
    out.EndLine();
    out.EndLine();
  });
}

char Program::AskForPlots() {
  out_.Write("Want to see plots (Y/N) ? : ");
  int k;
  do {
    k = services_.console.GetKey();
    if (k < 128) k = std::toupper(k);
  } while (k != 'Y' && k != 'N');
  char answer = static_cast<char>(k);
  out_.Write(answer);
  out_.EndLine();
  return answer;
}

}  // namespace micropinch
