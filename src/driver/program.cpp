#include "driver/program.h"

#include "driver/intro_screen.h"

Program::Program(const CommandLine& commandLine, ProgramServices services)
    : commandLine_(commandLine), services_(services) {}

int Program::Run() {
  out_.Attach(&services_.console);  // the standard output starts on the console
  lastKey_ = ShowIntroScreen(services_.console, out_);
  return 0;
}
