#include "app/merge_command.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/output_names.h"
#include "app/scan_record.h"
#include "host/file_replace.h"
#include "host/held_file.h"
#include "host/interrupt_signals.h"
#include "host/standard_streams.h"
#include "host/string_sink.h"
#include "studies/fingerprint.h"
#include "studies/scan_parts.h"

namespace micropinch {

namespace {

// The bytes of the file at `path`, when it is a file that can be read.
bool ReadOld(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

int RunMergeCommand(const CommandLine& cl, std::FILE* errors) {
  auto say = [errors](int code, const std::string& why) {
    std::fprintf(errors, "micropinch: %s\n", why.c_str());
    return code;
  };
  // The merged file and its record each a file of their own, none a part or a part's
  // record by any name (a link, a hard link, another spelling).
  if (!cl.outputPath.empty()) {
    const std::string record = ScanRecordPath(cl.outputPath);
    std::vector<NamedFile> inputs;
    for (const std::string& path : cl.parts) {
      inputs.push_back({path, "the part " + path});
      inputs.push_back({ScanRecordPath(path), "the record " + ScanRecordPath(path) + " of a part"});
    }
    const std::string clash = NameClash({{cl.outputPath, "the output " + cl.outputPath},
                                         {record, "the record " + record + " of the output"}},
                                        inputs);
    if (!clash.empty())
      return say(kExitRefused, "merge: " + clash + ": the merged scan needs files of its own");
  }
  std::vector<ScanPart> parts;
  std::string firstRecord, problem;
  for (const std::string& path : cl.parts) {
    ScanRecord record;
    if (!ReadScanRecord(ScanRecordPath(path), &record, &problem))
      return say(kExitRefused, "merge: " + problem +
                                   " (a part is written by scan --output, its record beside it)");
    if (path == cl.outputPath)
      return say(kExitRefused, "merge: the output " + path + " is one of the parts");
    if (parts.empty()) firstRecord = record.text;
    parts.push_back(ScanPart{path, record.id, record.seal, {}});
  }
  if (!CheckScanParts(parts, &problem)) return say(kExitRefused, "merge: " + problem);

  std::string error;
  if (cl.outputPath.empty()) {
    StandardOutputSink out;
    const bool written = out.Create(&error) && WriteMergedScan(parts, out, &error);
    std::string closeError;
    const bool closed = out.Close(&closeError);
    if (!written || !closed)
      return say(kExitNotWritten, "cannot write the merged scan to " + out.Name() + ": " +
                                      (written ? closeError : error));
    return kExitDone;
  }
  // The merged file replaces the name at once, so that a merge that fails or is ended
  // half-way leaves the file that was there, never a scan cut short that looks whole.
  std::string merged;
  StringSink gathered(merged);
  if (!WriteMergedScan(parts, gathered, &error))
    return say(kExitNotWritten, "cannot merge the scan: " + error);
  FileChecksum checksum;
  checksum.Bytes(merged);
  const ScanFileSeal seal{merged.size(), checksum.Hex()};

  // The output is taken for the merge, as a scan takes its file: no scan, resume or
  // other merge writes it meanwhile.
  const std::string& path = cl.outputPath;
  HeldFile output(path);
  switch (output.TakeFile(&error)) {
    case HeldFile::Take::kTaken:
      break;
    case HeldFile::Take::kHeldElsewhere:
      return say(kExitRefused, "merge: " + path + ": another scan or merge is writing it");
    case HeldFile::Take::kFailed:
      return say(kExitNotWritten, "cannot write the merged scan to " + path + ": " + error);
  }
  // The record first, sealed with the merged file, then the file: between the two the
  // new record stands beside the old file, which its seal tells apart. Signals wait
  // until both are in place (or the old record is back), so that no temporary file
  // stays behind and the pair is never left half-way by them.
  const std::string recordPath = ScanRecordPath(path);
  std::string oldRecord;
  const bool hadRecord = ReadOld(recordPath, &oldRecord);
  const DeferredSignals deferred;
  if (!ReplaceFileContents(recordPath, MergedScanRecordJson(firstRecord, seal), &error)) {
    output.RemoveIfMadeAndEmpty();
    return say(kExitNotWritten, "cannot write the scan's record " + recordPath + ": " + error);
  }
  if (!ReplaceFileContents(path, merged, &error)) {
    // The old pair again, as far as it goes; a record that cannot be put back is still
    // told apart from the old file by its seal.
    std::string ignored;
    if (hadRecord) {
      ReplaceFileContents(recordPath, oldRecord, &ignored);
    } else {
      std::remove(recordPath.c_str());
    }
    output.RemoveIfMadeAndEmpty();
    return say(kExitNotWritten, "cannot write the merged scan to " + path + ": " + error);
  }
  if (!output.Release(&error))
    return say(kExitNotWritten, "cannot write the merged scan to " + path + ": " + error);
  return kExitDone;
}

}  // namespace micropinch
