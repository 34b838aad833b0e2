/*
 * Loads a setup, prints its parameter tables and only then checks whether the model can run it.
 * The tables are collected in memory through StringTextSink and written to the output in one go.
 */
#include "app/setup_list.h"

#include <string>
#include <vector>

#include "params/parameter_overrides.h"
#include "console/text_stream.h"
#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "model/pinch_state.h"
#include "params/parameter_listing.h"

namespace micropinch {

namespace {

// Plain text lines into a string.
class StringTextSink : public TextSink {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void EndLine() override { text_ += '\n'; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

int ListSetup(const CommandLine& cl, std::FILE* out, std::FILE* errors) {
  PinchParameters params;
  SetupLoad load = LoadSetup(cl.setupPath, cl.overrides, params);
  // Warnings come before the check of load.ok, so they are shown even when the load fails.
  for (const std::string& warning : load.warnings)
    std::fprintf(errors, "micropinch: %s\n", warning.c_str());
  if (!load.ok) {
    std::fprintf(errors, "micropinch: %s\n", load.error.c_str());
    return 2;
  }
  PinchState state;
  // The program page takes its derived line from the state, which must therefore be computed
  // before the listing.
  ComputeEscapeLogFactor(state);
  DeriveMixtureAndCircuit(params, state);
  StringTextSink sink;
  TextStream stream(&sink);
  ListMixtureParameters(stream, params);
  ListSetupParameters(stream, params);
  ListProgramParameters(stream, params, state);
  std::fputs(sink.text().c_str(), out);
  // Flushed before any reason goes to the other stream, so that the tables come first when both
  // end on one terminal.
  std::fflush(out);

  const std::vector<ParameterProblem> problems = ValidateParameters(params);
  if (problems.empty()) return 0;
  std::fprintf(errors, "micropinch: the setup %s cannot be run:\n", cl.setupPath.c_str());
  for (const ParameterProblem& p : problems) std::fprintf(errors, "  %s\n", p.message.c_str());
  return 2;
}

}  // namespace micropinch
