#pragma once

#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/text_stream.h"
#include "host/byte_sink.h"
#include "host/termination_handlers.h"
#include "params/pinch_parameters.h"

// The platform services the program runs on, made by main.
struct ProgramServices {
  Console& console;
  ByteSink& printer;
  TerminationHandlers& terminationHandlers;
};

// The owner of the program's records for the whole run, and its top-level sequence.
class Program {
 public:
  Program(const CommandLine& commandLine, ProgramServices services);

  // The interactive sequence from the intro screen to the end; returns the exit code.
  int Run();

  const PinchParameters& parameters() const { return params_; }
  char lastKey() const { return lastKey_; }

 private:
  CommandLine commandLine_;
  ProgramServices services_;
  TextStream out_;  // the standard text output stream
  PinchParameters params_;
  char lastKey_ = 0;
};
