/*
 * Finds names in a run's or a command's files that would make two of them one file, and words the
 * refusal. FilesOfRun gathers the results file, printer file and setup, and OutputNameClash sets
 * the table, its record and the plots folder against them. NameClash does the same for plain lists
 * of outputs and inputs. Both stop at the first clash, so the order of the loops decides which one
 * is told.
 */
#include "app/output_names.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/run_record.h"
#include "host/file_identity.h"
#include "host/results_file.h"
#include "params/defaults_file.h"

namespace micropinch {

namespace {

namespace fs = std::filesystem;

// "plot-rRR-pPP.png", the name of a picture of the result plots (repetition RR, two or
// more digits; picture PP).
bool IsPictureName(std::string_view name) {
  // Takes up to `most` digits off the front of `name`. Both helpers shorten `name`, so the &&
  // chain below must run left to right.
  auto digits = [&name](size_t least, size_t most) {
    size_t n = 0;
    while (n < name.size() && n < most && std::isdigit(static_cast<unsigned char>(name[n]))) ++n;
    name.remove_prefix(n);
    return n >= least;
  };
  auto word = [&name](std::string_view w) {
    if (name.substr(0, w.size()) != w) return false;
    name.remove_prefix(w.size());
    return true;
  };
  // The picture number is exactly two digits: in "plot-r01-p123.png" the 12 is taken and ".png"
  // then fails on "3.png". The final empty() refuses anything after the extension.
  return word("plot-r") && digits(2, std::string_view::npos) && word("-p") && digits(2, 2) &&
         word(".png") && name.empty();
}

// A picture of the --plots folder `plotsDir`: a picture name in that folder.
bool IsPictureIn(const std::string& plotsDir, const std::string& path) {
  const fs::path p(path);
  if (!IsPictureName(p.filename().string())) return false;
  // A bare name has an empty parent path; "." stands for it, so "plot-r12-p01.png" clashes with
  // --plots of the current folder.
  const std::string folder = p.parent_path().empty() ? "." : p.parent_path().string();
  return SameFile(folder, plotsDir);
}

using Named = NamedFile;

}  // namespace

RunFiles FilesOfRun(const CommandLine& cl, const std::string& printerTarget) {
  RunFiles files;
  files.resultsFile = std::string(ResultsFile::kFileName);
  // A target that starts with '|' is a command, so printerFile stays empty.
  if (!printerTarget.empty() && printerTarget[0] != '|') files.printerFile = printerTarget;
  files.setup = cl.setupPath.empty() ? std::string(kDefaultsFileName) : cl.setupPath;
  return files;
}

std::string OutputNameClash(const CommandLine& cl, const RunFiles& files) {
  std::vector<Named> others = {
      {files.resultsFile, "the results file " + files.resultsFile},
      {files.printerFile, "the printer file " + files.printerFile},
      {files.setup, "the setup " + files.setup},
  };
  const std::string ownName = ": the table needs a file of its own";
  if (!cl.csvPath.empty()) {
    const std::string record = RunRecordJsonPath(cl.csvPath);
    const std::vector<Named> table = {
        {cl.csvPath, "--csv " + cl.csvPath},
        {record, "the record " + record + " of --csv " + cl.csvPath},
    };
    for (const Named& mine : table) {
      for (const Named& other : others) {
        if (SameFile(mine.path, other.path)) return mine.words + " is " + other.words + ownName;
      }
      // No picture need exist yet: the pattern of the name and the folder decide.
      if (!cl.plotsDir.empty() && IsPictureIn(cl.plotsDir, mine.path))
        return mine.words + " is a picture of --plots " + cl.plotsDir + ownName;
    }
  }
  if (!cl.plotsDir.empty()) {
    for (const Named& other : others) {
      if (!other.path.empty() && IsPictureIn(cl.plotsDir, other.path))
        return other.words + " is a picture of --plots " + cl.plotsDir +
               ": the pictures need a folder of their own";
    }
  }
  return "";
}

std::string NameClash(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    const NamedFile& mine = outputs[i];
    if (mine.path.empty()) continue;
    // Looking only at earlier outputs compares each pair once and keeps an output from clashing
    // with itself; the later of the two opens the message.
    for (size_t j = 0; j < i; ++j) {
      if (SameFile(mine.path, outputs[j].path)) return mine.words + " is " + outputs[j].words;
    }
    for (const NamedFile& input : inputs) {
      if (SameFile(mine.path, input.path)) return mine.words + " is " + input.words;
    }
  }
  return "";
}

}  // namespace micropinch
