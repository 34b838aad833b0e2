#include "app/output_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_directory.h"

namespace micropinch {
namespace {

namespace fs = std::filesystem;

// A run's names checked in a folder of the test's own, the current folder meanwhile.
class OutputNamesTest : public testing::Test {
 protected:
  // The names in the cases are relative, so the test moves into its own folder. The former folder
  // is saved in the initializer list, before the body changes it.
  OutputNamesTest() : before_(fs::current_path()) {
    fs::current_path(dir_.path);
    fs::create_directory("pics");
    WriteWholeFile("setup41.pz", std::string(216, '\0'));
    WriteWholeFile("out.prn", "");
    // link.prn and out.prn, like other.pz and setup.pz below, are two names of one file. Their
    // texts differ, so a comparison of texts would miss the clash.
    fs::create_symlink("out.prn", "link.prn");
    WriteWholeFile("setup.pz", std::string(216, '\0'));
    fs::create_hard_link("setup.pz", "other.pz");
    WriteWholeFile("setup.json", std::string(216, '\0'));
    WriteWholeFile("pics/plot-r01-p01.png", "");
  }
  // The destructor's body runs before the members are destroyed, so the process has left the
  // temporary folder by the time `dir_` goes.
  ~OutputNamesTest() override { fs::current_path(before_); }

  // The refusal of a command line, with the printer target given.
  std::string Clash(std::vector<const char*> args, const std::string& printer = "LPT1.PRN") {
    // The program name fills the place of argv[0]; the cases list only what follows it.
    args.insert(args.begin(), "micropinch");
    const CommandLine cl = ParseCommandLine(static_cast<int>(args.size()), args.data());
    // A case with a mistyped option shows up here as a parse error, not just as a puzzling
    // refusal.
    EXPECT_EQ(cl.error, "");
    return OutputNameClash(cl, FilesOfRun(cl, printer));
  }

  TempDirectory dir_{"names"};
  fs::path before_;
};

TEST_F(OutputNamesTest, ATableOrPictureThatIsAnotherFileOfTheRunIsRefused) {
  struct Case {
    std::vector<const char*> args;
    std::string printer;
    std::string refusal;
  };
  const std::string table = ": the table needs a file of its own";
  // plot-r01-p03.png and plot-r12-p01.png are never created in the folder, so these cases hold
  // only if pictures are known by the pattern of their names and not by looking for files.
  const std::vector<Case> cases = {
      {{"--batch", "--csv", "PZ41.OUT"},
       "LPT1.PRN",
       "--csv PZ41.OUT is the results file PZ41.OUT" + table},
      // The same place by another text, before the file is made.
      {{"--batch", "--csv", "pics/../PZ41.OUT"},
       "LPT1.PRN",
       "--csv pics/../PZ41.OUT is the results file PZ41.OUT" + table},
      {{"--csv", "LPT1.PRN"}, "LPT1.PRN", "--csv LPT1.PRN is the printer file LPT1.PRN" + table},
      {{"--batch", "--csv", "link.prn"},
       "out.prn",
       "--csv link.prn is the printer file out.prn" + table},  // a symbolic link to it
      {{"--batch", "setup.pz", "--csv", "other.pz"},
       "LPT1.PRN",
       "--csv other.pz is the setup setup.pz" + table},  // a hard link to it
      {{"--csv", "./setup41.pz"},
       "LPT1.PRN",
       "--csv ./setup41.pz is the setup setup41.pz" + table},  // the menu's defaults
      {{"--batch", "setup.json", "--csv", "setup"},
       "LPT1.PRN",
       "the record setup.json of --csv setup is the setup setup.json" + table},
      {{"--batch", "--csv", "pics/plot-r01-p03.png", "--plots", "pics"},
       "LPT1.PRN",
       "--csv pics/plot-r01-p03.png is a picture of --plots pics" + table},
      {{"--csv", "plot-r12-p01.png", "--plots", "."},
       "LPT1.PRN",
       "--csv plot-r12-p01.png is a picture of --plots ." + table},
      {{"--batch", "pics/plot-r01-p01.png", "--plots", "./pics/"},
       "LPT1.PRN",
       "the setup pics/plot-r01-p01.png is a picture of --plots ./pics/: the pictures need a "
       "folder of their own"},
      {{"--batch", "--plots", "pics"},
       "pics/plot-r01-p12.png",
       "the printer file pics/plot-r01-p12.png is a picture of --plots pics: the pictures need "
       "a folder of their own"},
  };
  // The expected refusal is printed with a failure, as it tells which case of the loop went wrong.
  for (const Case& c : cases) EXPECT_EQ(Clash(c.args, c.printer), c.refusal) << c.refusal;
}

TEST_F(OutputNamesTest, NamesApartAreTaken) {
  // The near misses each break one condition: the ending .csv, a repetition number of one digit in
  // plot-r1-p01.png, or a picture name outside the --plots folder. setup41.pz exists on disk but
  // is free here, because the command line names setup.pz as the setup.
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"--batch", "--csv", "run.csv", "--plots", "pics"}, "LPT1.PRN"},
      {{"--batch", "--csv", "LPT1.PRN"}, "|lp -o raw"},  // the printer is a command
      {{"--batch", "--csv", "/dev/null"}, "/dev/null"},  // a device takes both
      {{"--batch", "--csv", "pics/plot-r01-p01.csv", "--plots", "pics"}, "LPT1.PRN"},
      {{"--batch", "--csv", "pics/plot-r1-p01.png", "--plots", "pics"}, "LPT1.PRN"},
      {{"--batch", "--csv", "plot-r01-p01.png", "--plots", "pics"}, "LPT1.PRN"},  // another folder
      {{"--batch", "setup.pz", "--csv", "setup41.pz"}, "LPT1.PRN"},  // not this run's setup
  };
  for (const auto& [args, printer] : cases) EXPECT_EQ(Clash(args, printer), "") << args.back();
}

// A command's outputs against each other and its inputs, as files: the first output
// that is an earlier one or an input is named, by the words given.
TEST_F(OutputNamesTest, AnOutputThatIsAnotherOutputOrAnInputIsNamed) {
  const std::vector<NamedFile> inputs = {{"setup.pz", "the setup setup.pz"},
                                         {"out.prn", "the trace out.prn"}};
  struct Case {
    std::vector<NamedFile> outputs;
    std::string clash;
  };
  const std::vector<Case> cases = {
      {{{"out.prn", "--report out.prn"}}, "--report out.prn is the trace out.prn"},
      {{{"link.prn", "--plot link.prn"}}, "--plot link.prn is the trace out.prn"},       // a link
      {{{"other.pz", "--output other.pz"}}, "--output other.pz is the setup setup.pz"},  // hard
      {{{"./pics/../setup.pz", "--output x"}}, "--output x is the setup setup.pz"},
      {{{"a", "--output a"}, {"pics/../a", "--report pics/../a"}},  // neither made yet
       "--report pics/../a is --output a"},
      {{{"", "--output"}, {"b", "--report b"}, {"c", "--plot c"}}, ""},  // none given: apart
      {{{"/dev/null", "--output /dev/null"}, {"/dev/null", "--report /dev/null"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NameClash(c.outputs, inputs), c.clash) << c.clash;
}

}  // namespace
}  // namespace micropinch
