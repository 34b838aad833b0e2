#include "app/scan_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/exit_codes.h"
#include "app/output_names.h"
#include "app/scan_record.h"
#include "figures/draw_figure.h"
#include "figures/scan_figure.h"
#include "host/default_jobs.h"
#include "host/file_replace.h"
#include "host/held_file.h"
#include "host/interrupt_signals.h"
#include "host/standard_streams.h"
#include "params/parameter_overrides.h"
#include "studies/fingerprint.h"
#include "studies/scan_csv.h"
#include "studies/scan_grid.h"
#include "studies/scan_identity.h"
#include "studies/scan_parts.h"
#include "studies/scan_runner.h"

namespace micropinch {

namespace {

// Rounds to whole seconds before the unit is chosen, so 59.6 gives "about 1 min 00 s left" and
// never "60 s". From an hour on the seconds are dropped: 3725 gives "about 1 h 02 min left".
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

// The scan's lines on their way to its file, counted and summed as they go, so
// that the record can seal the file when the scan is done.
class SealingSink : public ByteSink {
 public:
  SealingSink(std::unique_ptr<HeldFile> file, uint64_t bytes, const FileChecksum& checksum)
      : file_(std::move(file)), bytes_(bytes), checksum_(checksum) {}
  bool Open(std::string* error) override { return file_->Open(error); }
  bool Write(std::string_view bytes, std::string* error) override {
    if (!file_->Write(bytes, error)) return false;
    bytes_ += bytes.size();
    checksum_.Bytes(bytes);
    return true;
  }
  bool Close(std::string* error) override { return file_->Close(error); }
  bool Finish(std::string* error) override { return file_->Finish(error); }
  std::string Name() const override { return file_->Name(); }
  ScanFileSeal Seal() const { return {bytes_, checksum_.Hex()}; }

 private:
  std::unique_ptr<HeldFile> file_;
  uint64_t bytes_;
  FileChecksum checksum_;
};

struct ScanFile {
  int exitCode = -1;  // >= 0: the scan ends with it (the line is told)
  std::unique_ptr<SealingSink> sink;
  bool recorded = false;  // a record stands beside the file, to be sealed at the end
  std::string record;     // its text, without a seal
  bool sealed = false;    // the record is sealed already: the file was done
};

constexpr const char* kHeldElsewhere = "another scan or merge is writing it";

// The scan's file (--output FILE or --resume FILE), taken for this scan and ready for the
// lines from *start on: the record beside it written, the header in it. A file to resume
// that holds lines of this scan keeps its whole ones; one that is missing or empty starts
// afresh.
ScanFile OpenScanFile(const CommandLine& cl, const ScanIdentity& id, const PinchParameters& base,
                      uint64_t* start, std::FILE* errors) {
  const bool resume = !cl.resumePath.empty();
  const std::string path = resume ? cl.resumePath : cl.outputPath;
  const std::string recordPath = ScanRecordPath(path);
  auto fail = [&](int code, const std::string& why) {
    std::fprintf(errors, "micropinch: %s\n", why.c_str());
    ScanFile failed;
    failed.exitCode = code;
    return failed;
  };
  auto notWritten = [&](const std::string& error) {
    return fail(kExitNotWritten, "cannot write the scan to " + path + ": " + error);
  };
  std::string error;
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  const bool regular = std::filesystem::is_regular_file(status);
  const bool present = std::filesystem::exists(status);
  if (resume && present && !regular)
    return fail(kExitRefused, "cannot resume " + path + ": it is not a regular file");
  // Taken before anything is read or written: a second scan or a merge of this file
  // waits for none of it and changes none of it.
  auto file = std::make_unique<HeldFile>(path);
  switch (file->TakeFile(&error)) {
    case HeldFile::Take::kTaken:
      break;
    case HeldFile::Take::kHeldElsewhere:
      return fail(kExitRefused, (resume ? "cannot resume " : "cannot write the scan to ") + path +
                                    ": " + kHeldElsewhere);
    case HeldFile::Take::kFailed:
      return notWritten(error);
  }
  if (resume && file->isRegular() && std::filesystem::file_size(path, code) > 0 && !code) {
    ScanRecord found;
    if (!ReadScanRecord(recordPath, &found, &error))
      return fail(kExitRefused, "cannot resume " + path + ": " + error);
    std::string difference;
    if (!SameScan(id, found.id, &difference))
      return fail(kExitRefused, "cannot resume " + path + ": it holds " + difference);
    if (found.id.shard.part != id.shard.part || found.id.shard.parts != id.shard.parts)
      return fail(kExitRefused, "cannot resume " + path + ": it holds the shard " +
                                    std::to_string(found.id.shard.part) + "/" +
                                    std::to_string(found.id.shard.parts) + ", not " +
                                    std::to_string(id.shard.part) + "/" +
                                    std::to_string(id.shard.parts));
    if (found.seal && !MatchesSeal(path, *found.seal, &error))
      return fail(kExitRefused, "cannot resume " + path + ": " + error);
    ScanFileContents contents;
    if (!ReadScanFile(path, id, &contents, &error))
      return fail(kExitRefused, "cannot resume " + error);
    // A torn last line goes; the whole lines before it stay.
    if (!file->CutTo(contents.wholeBytes, &error))
      return fail(kExitNotWritten, "cannot resume " + path + ": " + error);
    ScanFile scanFile;
    if (!contents.headerWhole) {
      contents.whole = FileChecksum();
      if (!file->Write(id.header, &error)) return notWritten(error);
      contents.whole.Bytes(id.header);
      contents.wholeBytes = id.header.size();
    }
    *start = contents.lines;
    std::fprintf(errors, "micropinch: resuming %s after %llu of %llu setups\n", path.c_str(),
                 static_cast<unsigned long long>(contents.lines),
                 static_cast<unsigned long long>(ShardSetups(id)));
    scanFile.sink =
        std::make_unique<SealingSink>(std::move(file), contents.wholeBytes, contents.whole);
    scanFile.recorded = true;
    scanFile.record = std::move(found.text);
    scanFile.sealed = found.seal.has_value();
    return scanFile;
  }
  // The file first, emptied, then its record, then the header: a file with a header
  // always has its own record beside it, and the record of another scan never stands
  // beside this scan's lines. A device or a named pipe gets the lines only: a record
  // beside it could not follow it.
  ScanFile scanFile;
  if (!file->Create(&error)) return notWritten(error);
  if (file->isRegular()) {
    scanFile.recorded = true;
    scanFile.record = ScanRecordJson(id, cl.varies, base);
    const DeferredSignals deferred;  // no temporary record left by a signal
    if (!ReplaceFileContents(recordPath, scanFile.record, &error))
      return fail(kExitNotWritten, "cannot write the scan's record " + recordPath + ": " + error);
  }
  if (!file->Write(id.header, &error)) return notWritten(error);
  FileChecksum checksum;
  checksum.Bytes(id.header);
  scanFile.sink = std::make_unique<SealingSink>(std::move(file), id.header.size(), checksum);
  return scanFile;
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
  const std::string outputFile = cl.resumePath.empty() ? cl.outputPath : cl.resumePath;
  if (!outputFile.empty()) {
    const std::string option = cl.resumePath.empty() ? "--output " : "--resume ";
    const std::string clash =
        NameClash({{outputFile, option + outputFile},
                   {ScanRecordPath(outputFile),
                    "the record " + ScanRecordPath(outputFile) + " of " + outputFile}},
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
  // The figure's name and column are checked before the first setup runs.
  const std::string plotValue = cl.plotValue.empty() ? kDefaultScanFigureValue : cl.plotValue;
  if (!cl.plotPath.empty()) {
    const std::string problem = FigureNameProblem("--plot", cl.plotPath);
    if (!problem.empty()) return refuse(problem);
    const std::vector<std::string> values = ScanFigureValues(grid);
    if (std::find(values.begin(), values.end(), plotValue) == values.end())
      return refuse("--plot-value " + plotValue +
                    " is not a column of the scan; its figure shows one of " + JoinNames(values));
  }
  ScanShard shard;
  if (cl.shard == "slurm") {
    if (!SlurmArrayShard(std::getenv("SLURM_ARRAY_TASK_ID"), std::getenv("SLURM_ARRAY_TASK_COUNT"),
                         std::getenv("SLURM_ARRAY_TASK_MIN"), std::getenv("SLURM_ARRAY_TASK_MAX"),
                         &shard, &error))
      return refuse(error);
  } else if (!cl.shard.empty() && !ParseScanShard(cl.shard, &shard, &error)) {
    return refuse(error);
  }
  // Without --jobs: the CPUs Slurm gives the task, else the usable cores.
  const int jobs = cl.jobs > 0 ? cl.jobs : DefaultJobs(&error);
  if (jobs == 0) return refuse(error + " (--jobs N sets the number of jobs)");
  const ScanIdentity id = IdentifyScan(base, grid, shard, MICROPINCH_VERSION);
  const uint64_t total = grid.ShardSize(shard);
  auto interrupted = [&](uint64_t lines) {
    std::fprintf(errors, "micropinch: scan interrupted after %llu of %llu setups\n",
                 static_cast<unsigned long long>(lines), static_cast<unsigned long long>(total));
    return 128 + InterruptSignals::Received();
  };
  if (InterruptSignals::Received() != 0) return interrupted(0);

  std::unique_ptr<ByteSink> out;
  ScanFile file;
  uint64_t start = 0;
  if (cl.outputPath.empty() && cl.resumePath.empty()) {
    out = std::make_unique<StandardOutputSink>();
    if (!out->Create(&error) || !out->Write(id.header, &error)) {
      std::fprintf(errors, "micropinch: cannot write the scan to %s: %s\n", out->Name().c_str(),
                   error.c_str());
      return kExitNotWritten;
    }
  } else {
    file = OpenScanFile(cl, id, base, &start, errors);
    if (file.exitCode >= 0) return file.exitCode;
  }
  ByteSink& lines = file.sink ? *file.sink : *out;

  const ScanPlan plan{base, grid, shard, jobs, 0, start};
  const bool showProgress = StandardErrorIsTerminal();
  const auto startTime = std::chrono::steady_clock::now();
  ScanHooks hooks;
  hooks.interrupted = [] { return InterruptSignals::Received() != 0; };
  hooks.progress = [&](uint64_t written, uint64_t all) {
    if (!showProgress) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startTime;
    ShowStatusLine(ScanProgressText(written, all, elapsed.count(), start));
  };
  const ScanResult result = RunScanLines(plan, lines, hooks);
  if (showProgress) EndStatusLine();

  std::string closeError;
  const bool closed = lines.Close(&closeError);
  switch (result.end) {
    case ScanEnd::kInterrupted:
      return interrupted(start + result.lines);
    case ScanEnd::kNotWritten:
      std::fprintf(errors, "micropinch: cannot write the scan to %s: %s\n", lines.Name().c_str(),
                   result.error.c_str());
      return kExitNotWritten;
    case ScanEnd::kDone:
      break;
  }
  if (!closed) {
    std::fprintf(errors, "micropinch: cannot write the scan to %s: %s\n", lines.Name().c_str(),
                 closeError.c_str());
    return kExitNotWritten;
  }
  // Done: the record seals the file, as the last step while the file is still taken.
  if (file.recorded && !(file.sealed && result.lines == 0)) {
    const std::string recordPath = ScanRecordPath(lines.Name());
    const DeferredSignals deferred;
    if (!ReplaceFileContents(recordPath, SealedScanRecordJson(file.record, file.sink->Seal()),
                             &error)) {
      std::fprintf(errors, "micropinch: cannot write the scan's record %s: %s\n",
                   recordPath.c_str(), error.c_str());
      return kExitNotWritten;
    }
  }
  if (!lines.Finish(&closeError)) {
    std::fprintf(errors, "micropinch: cannot write the scan to %s: %s\n", lines.Name().c_str(),
                 closeError.c_str());
    return kExitNotWritten;
  }
  // The figure, from the whole file (a resumed scan's earlier lines too); the scan's
  // file is written whatever becomes of it.
  if (!cl.plotPath.empty()) {
    const std::string& path = cl.resumePath.empty() ? cl.outputPath : cl.resumePath;
    if (!WriteScanFigure(grid, path, plotValue, cl.plotPath, &error)) {
      std::fprintf(errors, "micropinch: cannot write the figure %s: %s\n", cl.plotPath.c_str(),
                   error.c_str());
      return kExitNotWritten;
    }
  }
  return kExitDone;
}

}  // namespace micropinch
