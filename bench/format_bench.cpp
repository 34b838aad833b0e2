// The cost of writing results rows: the number formats alone, a whole row with its loss
// columns, and a row copied through the output channels. A row must cost far less than
// the im integration steps between two rows.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "app/results_table.h"
#include "console/number_format.h"
#include "console/output_channels.h"
#include "host/results_file.h"
#include "model/pinch_parameters.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// Swallows the text, counting it so that nothing is optimised away.
class NullSink : public TextSink {
 public:
  void Write(std::string_view text) override { count_ += text.size(); }
  void EndLine() override { ++count_; }
  size_t count() const { return count_; }

 private:
  size_t count_ = 0;
};

class NullPrinter : public ByteSink {
 public:
  bool Open(std::string*) override { return true; }
  bool Write(std::string_view bytes, std::string*) override {
    count_ += bytes.size();
    return true;
  }
  bool Close(std::string*) override { return true; }
  std::string Name() const override { return "null"; }
  size_t count() const { return count_; }

 private:
  size_t count_ = 0;
};

// The state of one row, at magnitudes a run goes through.
struct Row {
  double timeUs, R, T, Ne, Ni, CUR, V, tau, Qcoul, Qan, Qmag, Qouf, Qrad;
  PinchState State() const {
    PinchState s;
    s.time = timeUs * 1e-6;
    s.stage = 1;
    s.trappingMark = '+';
    s.anomalousMark = " +";
    s.radius = R;
    s.temperature = T;
    s.electronDensity = Ne * 1e-20;
    s.linearIonDensity = Ni * 1e-20;
    s.linearElectronDensity = Ni * 1e-20;
    s.current = CUR;
    s.velocity = -V;
    s.opticalDepth = tau;
    s.Qcoul = Qcoul;
    s.Qan = Qan;
    s.Qmag = Qmag;
    s.Qouf = Qouf;
    s.Qrad = Qrad;
    return s;
  }
};

constexpr std::array<Row, 4> kRowValues = {{
    {0.0125, 0.25, 1.0, 3.2e17, 6.3e17, 1.2e3, 1.5e5, 0.0, -1.1e3, 0.0, 2.2e2, -4.0, -3.5e-2},
    {1.234567, 0.118, 45.7, 8.9e18, 6.3e17, 9.87e4, 2.3e7, 1.2e-3, -6.5e6, -1.2e4, 3.4e6, -2.1e5,
     -8.8e4},
    {2.718281, 3.1e-3, 1.35e3, 4.4e21, 6.1e17, 1.46e5, 6.7e7, 12.5, -3.3e9, -7.7e8, 9.1e8, -4.2e8,
     -6.6e9},
    {12.345678, 2.2e-5, 4.9e4, 9.3e24, 5.9e17, -3.0e2, -4.4e6, 3.1e3, -1.0e12, -2.0e11, 5.5e11,
     -9.9e10, -7.3e12},
}};

const std::array<PinchState, 4> kRows = {kRowValues[0].State(), kRowValues[1].State(),
                                         kRowValues[2].State(), kRowValues[3].State()};

// The row as the run loop writes it: the screen columns, then on the printer and in the
// results file the loss columns too.
void WriteScreenColumns(TextStream& out, const PinchState& s) {
  WriteTableRow(out, s, BennettRatio(s));
}

void BM_WriteMantExp(benchmark::State& state) {
  NullSink sink;
  TextStream out(&sink);
  size_t i = 0;
  for (auto _ : state) WriteMantExp(out, kRowValues[i++ % kRowValues.size()].Ne);
  benchmark::DoNotOptimize(sink.count());
}
BENCHMARK(BM_WriteMantExp);

void BM_WriteFixedTimeField(benchmark::State& state) {
  NullSink sink;
  TextStream out(&sink);
  size_t i = 0;
  for (auto _ : state) WriteFixed(out, kRowValues[i++ % kRowValues.size()].timeUs, 7, 6);
  benchmark::DoNotOptimize(sink.count());
}
BENCHMARK(BM_WriteFixedTimeField);

// A whole row with its loss columns (13 mantissa/exponent fields and the time field)
// into a null sink: the formatting cost of one row.
void BM_ResultsRowWithLossColumns(benchmark::State& state) {
  NullSink sink;
  TextStream out(&sink);
  size_t i = 0;
  for (auto _ : state) {
    const PinchState& r = kRows[i++ % kRows.size()];
    WriteScreenColumns(out, r);
    WriteLossColumns(out, r);
    out.EndLine();
  }
  benchmark::DoNotOptimize(sink.count());
}
BENCHMARK(BM_ResultsRowWithLossColumns);

// The text of a row, kept to be written twice, as the run loop keeps it.
class RowBuffer : public TextSink {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  void EndLine() override {}
  std::string_view text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

// What the run loop does per row: the screen row formatted once, written on the console
// and then, with its loss columns, copied to the channel that `out` selects.
void RowsThroughChannels(benchmark::State& state, int16_t outputMode, ByteSink& resultsFile) {
  PinchParameters parameters;
  parameters.Out = outputMode;
  NullSink console;
  NullPrinter printer;
  TextStream out;
  OutputChannels channels(parameters, out, &console, printer, resultsFile);
  channels.AttachScreen();
  RowBuffer row;
  TextStream rowStream(&row);
  size_t i = 0;
  for (auto _ : state) {
    const PinchState& r = kRows[i++ % kRows.size()];
    row.Clear();
    WriteScreenColumns(rowStream, r);
    out.Write(row.text());
    out.EndLine();
    channels.CopyToOutChannel([&](TextStream& device) {
      device.Write(row.text());
      WriteLossColumns(device, r);
      device.EndLine();
    });
  }
  benchmark::DoNotOptimize(console.count() + printer.count());
}

// Out = 2: a printer that takes the bytes in memory.
void BM_RowOnConsoleAndCopiedToPrinter(benchmark::State& state) {
  NullPrinter unusedResultsFile;
  RowsThroughChannels(state, 2, unusedResultsFile);
}
BENCHMARK(BM_RowOnConsoleAndCopiedToPrinter);

// Out = 3: every row written to the results file in one write, through the descriptor
// kept for the run, so that every row is complete in the file.
void BM_RowOnConsoleAndCopiedToResultsFile(benchmark::State& state) {
  TempDirectory directory("format-bench");
  ResultsFile resultsFile(directory.path);
  RowsThroughChannels(state, 3, resultsFile);
}
BENCHMARK(BM_RowOnConsoleAndCopiedToResultsFile);

}  // namespace

}  // namespace micropinch
