#include "app/scan_command.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/exit_codes.h"
#include "app/output_names.h"
#include "app/scan_record.h"
#include "host/file_replace.h"
#include "host/file_sink.h"
#include "host/interrupt_signals.h"
#include "host/standard_streams.h"
#include "params/parameter_overrides.h"
#include "studies/scan_csv.h"
#include "studies/scan_grid.h"
#include "studies/scan_identity.h"
#include "studies/scan_parts.h"
#include "studies/scan_runner.h"

namespace micropinch {

namespace {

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

struct ScanFile {
  int exitCode = -1;  // >= 0: the scan ends with it (the line is told)
  std::unique_ptr<ByteSink> sink;
};

// The scan's file (--output FILE or --resume FILE), open and ready for the lines from
// *start on: the record beside it written, the header in it. A file to resume that holds
// lines of this scan keeps its whole ones; one that is missing or empty starts afresh.
ScanFile OpenScanFile(const CommandLine& cl, const ScanIdentity& id, const PinchParameters& base,
                      uint64_t* start, std::FILE* errors) {
  const bool resume = !cl.resumePath.empty();
  const std::string path = resume ? cl.resumePath : cl.outputPath;
  const std::string recordPath = ScanRecordPath(path);
  auto fail = [&](int code, const std::string& why) {
    std::fprintf(errors, "micropinch: %s\n", why.c_str());
    return ScanFile{code, nullptr};
  };
  auto sink = std::make_unique<FileSink>(path);
  std::string error;
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  const bool regular = std::filesystem::is_regular_file(status);
  const bool present = std::filesystem::exists(status);
  if (resume && present && !regular)
    return fail(kExitRefused, "cannot resume " + path + ": it is not a regular file");
  if (resume && regular && std::filesystem::file_size(path, code) > 0 && !code) {
    ScanIdentity found;
    if (!ReadScanRecord(recordPath, &found, nullptr, &error))
      return fail(kExitRefused, "cannot resume " + path + ": " + error);
    std::string difference;
    if (!SameScan(id, found, &difference))
      return fail(kExitRefused, "cannot resume " + path + ": it holds " + difference);
    if (found.shard.part != id.shard.part || found.shard.parts != id.shard.parts)
      return fail(kExitRefused, "cannot resume " + path + ": it holds the shard " +
                                    std::to_string(found.shard.part) + "/" +
                                    std::to_string(found.shard.parts) + ", not " +
                                    std::to_string(id.shard.part) + "/" +
                                    std::to_string(id.shard.parts));
    ScanFileContents contents;
    if (!ReadScanFile(path, id, &contents, &error))
      return fail(kExitRefused, "cannot resume " + error);
    // A torn last line goes; the whole lines before it stay.
    std::filesystem::resize_file(path, contents.wholeBytes, code);
    if (code) return fail(kExitNotWritten, "cannot resume " + path + ": " + code.message());
    if (!sink->Open(&error) || (!contents.headerWhole && !sink->Write(id.header, &error)))
      return fail(kExitNotWritten, "cannot write the scan to " + path + ": " + error);
    *start = contents.lines;
    std::fprintf(errors, "micropinch: resuming %s after %llu of %llu setups\n", path.c_str(),
                 static_cast<unsigned long long>(contents.lines),
                 static_cast<unsigned long long>(ShardSetups(id)));
    return ScanFile{-1, std::move(sink)};
  }
  // The file first, empty, then its record, then the header: a file with a header always
  // has its record beside it. A device or a named pipe gets the lines only: a record
  // beside it could not follow it.
  if (!sink->Create(&error))
    return fail(kExitNotWritten, "cannot write the scan to " + path + ": " + error);
  if ((regular || !present) &&
      !ReplaceFileContents(recordPath, ScanRecordJson(id, cl.varies, base), &error))
    return fail(kExitNotWritten, "cannot write the scan's record " + recordPath + ": " + error);
  if (!sink->Write(id.header, &error))
    return fail(kExitNotWritten, "cannot write the scan to " + path + ": " + error);
  return ScanFile{-1, std::move(sink)};
}

}  // namespace

std::string ScanProgressText(uint64_t done, uint64_t total, double elapsedSeconds,
                             uint64_t before) {
  constexpr int kBar = 20;
  const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1;
  const int filled = static_cast<int>(share * kBar);
  // Appended to, not "[" + a string: GCC 12's optimiser draws a false -Wrestrict from
  // the insert at the front that the latter becomes.
  std::string text(1, '[');
  text.append(filled, '#').append(kBar - filled, '-').append("]  ");
  text += std::to_string(done) + "/" + std::to_string(total) + " setups  ";
  text += std::to_string(static_cast<int>(share * 100)) + "%";
  if (done > before && done < total) {
    text += "  " + TimeLeft(elapsedSeconds * static_cast<double>(total - done) /
                            static_cast<double>(done - before));
  }
  return text;
}

int RunScanCommand(const CommandLine& cl, std::FILE* errors) {
  // First of all, so that a SIGINT or SIGTERM that comes at once still ends the scan at a
  // clean point: before a file is touched, or after the last whole line.
  InterruptSignals signals;
  auto refuse = [errors](const std::string& why) {
    std::fprintf(errors, "micropinch: %s\n", why.c_str());
    return kExitRefused;
  };
  const std::string file = cl.resumePath.empty() ? cl.outputPath : cl.resumePath;
  if (!file.empty()) {
    const std::string option = cl.resumePath.empty() ? "--output " : "--resume ";
    const std::string clash =
        NameClash({{file, option + file},
                   {ScanRecordPath(file), "the record " + ScanRecordPath(file) + " of " + file}},
                  {{cl.setupPath, "the setup " + cl.setupPath}});
    if (!clash.empty()) return refuse("scan: " + clash + ": the scan needs files of its own");
  }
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
  if (cl.shard == "slurm") {
    if (!SlurmArrayShard(std::getenv("SLURM_ARRAY_TASK_ID"), std::getenv("SLURM_ARRAY_TASK_COUNT"),
                         std::getenv("SLURM_ARRAY_TASK_MIN"), std::getenv("SLURM_ARRAY_TASK_MAX"),
                         &shard, &error))
      return refuse(error);
  } else if (!cl.shard.empty() && !ParseScanShard(cl.shard, &shard, &error)) {
    return refuse(error);
  }
  const ScanIdentity id = IdentifyScan(base, grid, shard, MICROPINCH_VERSION);
  const uint64_t total = grid.ShardSize(shard);
  auto interrupted = [&](uint64_t lines) {
    std::fprintf(errors, "micropinch: scan interrupted after %llu of %llu setups\n",
                 static_cast<unsigned long long>(lines), static_cast<unsigned long long>(total));
    return 128 + InterruptSignals::Received();
  };
  if (InterruptSignals::Received() != 0) return interrupted(0);

  std::unique_ptr<ByteSink> out;
  uint64_t start = 0;
  if (cl.outputPath.empty() && cl.resumePath.empty()) {
    out = std::make_unique<StandardOutputSink>();
    if (!out->Create(&error) || !out->Write(id.header, &error)) {
      std::fprintf(errors, "micropinch: cannot write the scan to %s: %s\n", out->Name().c_str(),
                   error.c_str());
      return kExitNotWritten;
    }
  } else {
    ScanFile file = OpenScanFile(cl, id, base, &start, errors);
    if (file.exitCode >= 0) return file.exitCode;
    out = std::move(file.sink);
  }

  const ScanPlan plan{base, grid, shard, cl.jobs > 0 ? cl.jobs : UsableProcessors(), 0, start};
  const bool showProgress = StandardErrorIsTerminal();
  const auto startTime = std::chrono::steady_clock::now();
  ScanHooks hooks;
  hooks.interrupted = [] { return InterruptSignals::Received() != 0; };
  hooks.progress = [&](uint64_t written, uint64_t all) {
    if (!showProgress) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startTime;
    ShowStatusLine(ScanProgressText(written, all, elapsed.count(), start));
  };
  const ScanResult result = RunScanLines(plan, *out, hooks);
  if (showProgress) EndStatusLine();

  std::string closeError;
  const bool closed = out->Close(&closeError);
  switch (result.end) {
    case ScanEnd::kInterrupted:
      return interrupted(start + result.lines);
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
