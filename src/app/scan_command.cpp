#include "app/scan_command.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "params/parameter_overrides.h"
#include "studies/scan_csv.h"
#include "studies/scan_grid.h"
#include "studies/scan_runner.h"
#include "host/file_sink.h"
#include "host/interrupt_signals.h"
#include "host/standard_streams.h"

namespace micropinch {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 2;
constexpr int kExitNotWritten = 3;

std::string TimeLeft(double seconds) {
  char text[48];
  const long s = std::lround(seconds);
  if (s < 60) {
    std::snprintf(text, sizeof text, "about %ld s left", s);
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "about %ld min %02ld s left", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "about %ld h %02ld min left", s / 3600, s / 60 % 60);
  }
  return text;
}

}  // namespace

std::string ScanProgressText(uint64_t done, uint64_t total, double elapsedSeconds) {
  constexpr int kBar = 20;
  const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1;
  const int filled = static_cast<int>(share * kBar);
  std::string text = "[" + std::string(filled, '#') + std::string(kBar - filled, '-') + "]  ";
  text += std::to_string(done) + "/" + std::to_string(total) + " setups  ";
  text += std::to_string(static_cast<int>(share * 100)) + "%";
  if (done > 0 && done < total) {
    text += "  " + TimeLeft(elapsedSeconds * static_cast<double>(total - done) /
                            static_cast<double>(done));
  }
  return text;
}

int RunScanCommand(const CommandLine& cl, std::FILE* errors) {
  auto refuse = [errors](const std::string& why) {
    std::fprintf(errors, "micropinch: %s\n", why.c_str());
    return kExitRefused;
  };
  PinchParameters base;
  SetupLoad load = LoadSetup(cl.setupPath, cl.overrides, base);
  for (const std::string& warning : load.warnings)
    std::fprintf(errors, "micropinch: %s\n", warning.c_str());
  if (!load.ok) return refuse(load.error);

  std::vector<ScanAxis> axes;
  std::string error;
  for (const std::string& text : cl.varies) {
    ScanAxis axis;
    if (!ParseScanAxis(text, &axis, &error)) return refuse(error);
    axes.push_back(std::move(axis));
  }
  ScanGrid grid;
  if (!ScanGrid::Make(std::move(axes), &grid, &error)) return refuse(error);
  ScanShard shard;
  if (!cl.shard.empty() && !ParseScanShard(cl.shard, &shard, &error)) return refuse(error);

  std::unique_ptr<ByteSink> out;
  if (cl.outputPath.empty()) {
    out = std::make_unique<StandardOutputSink>();
  } else {
    out = std::make_unique<FileSink>(cl.outputPath);
  }
  if (!out->Create(&error) || !out->Write(ScanHeader(grid), &error)) {
    std::fprintf(errors, "micropinch: cannot write the scan to %s: %s\n", out->Name().c_str(),
                 error.c_str());
    return kExitNotWritten;
  }

  const ScanPlan plan{base, grid, shard, cl.jobs > 0 ? cl.jobs : UsableProcessors()};
  InterruptSignals signals;
  const bool showProgress = StandardErrorIsTerminal();
  const auto start = std::chrono::steady_clock::now();
  ScanHooks hooks;
  hooks.interrupted = [] { return InterruptSignals::Received() != 0; };
  hooks.progress = [&](uint64_t written, uint64_t total) {
    if (!showProgress) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    ShowStatusLine(ScanProgressText(written, total, elapsed.count()));
  };
  const ScanResult result = RunScanLines(plan, *out, hooks);
  if (showProgress) EndStatusLine();

  std::string closeError;
  const bool closed = out->Close(&closeError);
  switch (result.end) {
    case ScanEnd::kInterrupted:
      std::fprintf(errors, "micropinch: scan interrupted after %llu of %llu setups\n",
                   static_cast<unsigned long long>(result.lines),
                   static_cast<unsigned long long>(grid.ShardSize(shard)));
      return 128 + InterruptSignals::Received();
    case ScanEnd::kNotWritten:
      std::fprintf(errors, "micropinch: cannot write the scan to %s: %s\n", out->Name().c_str(),
                   result.error.c_str());
      return kExitNotWritten;
    case ScanEnd::kDone:
      break;
  }
  if (!closed) {
    std::fprintf(errors, "micropinch: cannot write the scan to %s: %s\n", out->Name().c_str(),
                 closeError.c_str());
    return kExitNotWritten;
  }
  return kExitDone;
}

}  // namespace micropinch
