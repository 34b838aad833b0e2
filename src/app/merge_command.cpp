#include "app/merge_command.h"

#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/output_names.h"
#include "app/scan_record.h"
#include "host/file_replace.h"
#include "host/standard_streams.h"
#include "host/string_sink.h"
#include "studies/scan_parts.h"

namespace micropinch {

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
    ScanPart part{path, {}};
    if (!ReadScanRecord(ScanRecordPath(path), &part.id, parts.empty() ? &firstRecord : nullptr,
                        &problem))
      return say(kExitRefused, "merge: " + problem +
                                   " (a part is written by scan --output, its record beside it)");
    parts.push_back(std::move(part));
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
  const std::string recordPath = ScanRecordPath(cl.outputPath);
  if (!ReplaceFileContents(recordPath, MergedScanRecordJson(firstRecord), &error))
    return say(kExitNotWritten, "cannot write the scan's record " + recordPath + ": " + error);
  if (!ReplaceFileContents(cl.outputPath, merged, &error))
    return say(kExitNotWritten, "cannot write the merged scan to " + cl.outputPath + ": " + error);
  return kExitDone;
}

}  // namespace micropinch
