/*
 * Checks the parser from outside, by giving it whole argument lists and comparing the fields or
 * the exact error text that come back. The early tests cover what each form of the line fills in,
 * the later ones the refusals. Some refusals arise while arguments are read and others from the
 * check of the combination afterwards, but the tests see both through the same error field. No
 * file is opened, so the names in the lists need not exist.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace micropinch {

namespace {

// Puts a program name in front, since the parser starts reading at index 1. The vector holds
// pointers only, so the strings must live until the call returns. No null pointer closes the list:
// the parser goes by argc alone.
CommandLine Parse(std::initializer_list<const char*> args) {
  std::vector<const char*> argv = {"micropinch"};
  argv.insert(argv.end(), args);
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, FirstPlainArgumentIsTheDriverPathCutTo66) {
  EXPECT_EQ(Parse({}).driverPath, "");
  EXPECT_EQ(Parse({"C:\\TP\\BGI"}).driverPath, "C:\\TP\\BGI");
  // Four characters over the limit of 66, so the cut shows as a shorter string and not as an
  // error.
  std::string longPath(70, 'd');
  EXPECT_EQ(Parse({longPath.c_str()}).driverPath, std::string(66, 'd'));
  // "|lp" is used up as the printer's value, which leaves fonts as the first plain argument.
  EXPECT_EQ(Parse({"--printer", "|lp", "fonts"}).driverPath, "fonts");
}

TEST(CommandLine, BatchTakesAnOptionalSetup) {
  CommandLine a = Parse({"--batch"});
  EXPECT_TRUE(a.batch);
  // The default is filled in by the parser itself, so a caller finds a usable name here and no
  // empty string.
  EXPECT_EQ(a.setupPath, "setup41.pz");
  CommandLine b = Parse({"--batch", "examples/neon/setup41.pz", "--plots", "out"});
  EXPECT_EQ(b.setupPath, "examples/neon/setup41.pz");
  EXPECT_EQ(b.plotsDir, "out");
  // The argument after --batch starts with two dashes, so it is not taken as the setup but read as
  // the next option.
  CommandLine c = Parse({"--batch", "--printer", "p.prn"});
  EXPECT_EQ(c.setupPath, "setup41.pz");
  EXPECT_EQ(c.printer, "p.prn");
}

TEST(CommandLine, MistakesAreNamed) {
  // With argc 2 the option stands at index 1 and there is no index 2 to read a value from.
  EXPECT_EQ(Parse({"--printer"}).error, "--printer needs a value");
  EXPECT_EQ(Parse({"--colour"}).error, "unknown option --colour");
  // "a" becomes the driver path, and a plain run has no place for a second plain argument.
  EXPECT_EQ(Parse({"a", "b"}).error, "unexpected argument b");
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
}

TEST(CommandLine, SettingsListingAndCsv) {
  CommandLine a =
      Parse({"--batch", "x.pz", "--set", "P=5", "--set", "ksi2=0.01", "--csv", "r.csv"});
  EXPECT_TRUE(a.error.empty()) << a.error;
  EXPECT_EQ(a.setupPath, "x.pz");
  // Settings stay whole and in the order given; the parser does not split them at the equals sign.
  EXPECT_EQ(a.overrides, (std::vector<std::string>{"P=5", "ksi2=0.01"}));
  EXPECT_EQ(a.csvPath, "r.csv");
  CommandLine b = Parse({"--list", "--set", "U=20"});
  EXPECT_TRUE(b.list);
  EXPECT_EQ(b.setupPath, "setup41.pz");
  EXPECT_EQ(b.overrides, std::vector<std::string>{"U=20"});
  // --csv is refused beside --list but needs no --batch, unlike --set.
  CommandLine c = Parse({"--csv", "run.csv"});  // the interactive program too
  EXPECT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.csvPath, "run.csv");
}

TEST(CommandLine, ScanTakesASetupAndItsOwnOptions) {
  CommandLine a = Parse({"scan", "base.pz", "--vary", "P=1:10:10:log", "--vary", "ksi2=0,0.01",
                         "--set", "U=20", "--output", "s.csv", "--jobs", "8", "--shard", "2/4"});
  EXPECT_TRUE(a.error.empty()) << a.error;
  EXPECT_TRUE(a.scan);
  EXPECT_EQ(a.setupPath, "base.pz");
  EXPECT_EQ(a.varies, (std::vector<std::string>{"P=1:10:10:log", "ksi2=0,0.01"}));
  EXPECT_EQ(a.overrides, std::vector<std::string>{"U=20"});
  EXPECT_EQ(a.outputPath, "s.csv");
  EXPECT_EQ(a.jobs, 8);
  // The shard is passed on as text. Only its presence is checked here, so "slurm" below goes the
  // same way as "2/4".
  EXPECT_EQ(a.shard, "2/4");
  CommandLine b = Parse({"scan", "--vary", "P=1,2"});
  EXPECT_EQ(b.setupPath, "setup41.pz");
  // 0 means that --jobs was not given; it can never be a given value, because the parser accepts 1
  // to 1024.
  EXPECT_EQ(b.jobs, 0);
  EXPECT_EQ(b.driverPath, "");
  // fonts is taken as the driver path first, so scan comes too late to be a command and counts as
  // a second plain argument.
  EXPECT_EQ(Parse({"fonts", "scan"}).error, "unexpected argument scan");  // only first
  CommandLine c = Parse({"scan", "--vary", "P=1,2", "--resume", "s.csv", "--shard", "slurm"});
  EXPECT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.resumePath, "s.csv");
  EXPECT_EQ(c.shard, "slurm");
}

TEST(CommandLine, MergeTakesPartsAndAnOutput) {
  // The third part stands after the option's value, which shows that options do not end the list
  // of parts.
  CommandLine a = Parse({"merge", "part-1.csv", "part-2.csv", "--output", "s.csv", "part-3.csv"});
  EXPECT_TRUE(a.error.empty()) << a.error;
  EXPECT_TRUE(a.merge);
  EXPECT_FALSE(a.scan);
  EXPECT_EQ(a.parts, (std::vector<std::string>{"part-1.csv", "part-2.csv", "part-3.csv"}));
  EXPECT_EQ(a.outputPath, "s.csv");
  EXPECT_EQ(a.driverPath, "");
}

TEST(CommandLine, OptionsOutsideTheirCommandAreNamed) {
  // Each case pairs the arguments after the program name with the full message expected. Where a
  // line breaks more than one rule, the order of the checks decides: a repeated option or a bad
  // number stops the reading before combinations are looked at. The texts are compared exactly, so
  // a reworded message in the parser needs the same change here.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"scan"}, "scan needs --vary NAME=VALUES"},
      {{"scan", "--vary", "P=1", "--csv", "x"},
       "scan takes only a setup, --vary, --set, --output, --resume, --jobs, --shard, --plot and "
       "--plot-value"},
      {{"scan", "--vary", "P=1", "--output", "a.csv", "--output", "b.csv"},
       "--output is given twice"},
      {{"scan", "--vary", "P=1", "--shard", "1/2", "--shard", "2/2"}, "--shard is given twice"},
      {{"scan", "--vary", "P=1", "--resume", "a.csv", "--resume", "a.csv"},
       "--resume is given twice"},
      {{"scan", "--vary", "P=1", "--output", ""}, "--output needs a file name"},
      {{"scan", "--vary", "P=1", "--shard", ""}, "--shard needs K/N or slurm"},
      {{"scan", "--vary", "P=1", "--output", "a.csv", "--resume", "a.csv"},
       "--resume FILE continues the scan in FILE: give --output or --resume, not both"},
      {{"--batch", "--resume", "a.csv"}, "--resume belongs to scan"},
      {{"merge"}, "merge needs the parts of a scan: merge PART... [--output FILE]"},
      {{"merge", "a.csv", "--jobs", "2"}, "merge takes only the parts and --output"},
      {{"merge", "a.csv", "--set", "P=1"}, "merge takes only the parts and --output"},
      {{"merge", "a.csv", "--output", "x", "--output", "y"}, "--output is given twice"},
      {{"scan", "--vary", "P=1", "--batch"}, "scan does not take --batch or --list"},
      {{"scan", "a.pz", "b.pz", "--vary", "P=1"}, "unexpected argument b.pz"},
      {{"scan", "--vary", "P=1", "--jobs", "0"},
       "--jobs needs a whole number from 1 to 1024, not 0"},
      {{"scan", "--vary", "P=1", "--jobs", "4x"},
       "--jobs needs a whole number from 1 to 1024, not 4x"},
      {{"scan", "--vary", "P=1", "--jobs", "1025"},
       "--jobs needs a whole number from 1 to 1024, not 1025"},
      {{"scan", "--vary"}, "--vary needs a value"},
      {{"--batch", "--vary", "P=1"}, "--vary, --output, --jobs and --shard belong to scan"},
      {{"--batch", "--shard", "1/2"}, "--vary, --output, --jobs and --shard belong to scan"},
      {{"--set", "P=1"}, "--set works with --batch, --list and scan"},
      {{"--batch", "--list"}, "--batch and --list do not go together"},
      {{"--list", "--csv", "x.csv"}, "--csv needs a run, not --list"},
      {{"scan", "--vary", "P=1", "--plot", "s.png"},
       "--plot draws the scan from its file: give --output FILE (or --resume FILE)"},
      {{"scan", "--vary", "P=1", "--output", "s.csv", "--plot-value", "rows"},
       "--plot-value NAME chooses what --plot FIGURE shows: give --plot too"},
      {{"scan", "--vary", "P=1", "--output", "s.csv", "--plot", "a.png", "--plot", "b.png"},
       "--plot is given twice"},
      {{"--batch", "--plot", "a.png"},
       "--plot and --plot-value belong to scan (--plots DIR writes a run's pictures)"},
      {{"merge", "a.csv", "--plot", "a.png"}, "merge takes only the parts and --output"},
  };
  for (const auto& [args, error] : cases) {
    // Built here and not through Parse, which takes an initializer_list and cannot be given a
    // vector.
    std::vector<const char*> argv = {"micropinch"};
    argv.insert(argv.end(), args.begin(), args.end());
    // EXPECT_EQ lets the loop go on after a failure, so one run reports every case that differs.
    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data()).error, error);
  }
}

TEST(CommandLine, AnOutputNameIsGivenOnceAndNotEmpty) {
  EXPECT_EQ(Parse({"--batch", "--csv", "a.csv", "--csv", "b.csv"}).error, "--csv is given twice");
  // The two uses are apart and carry the same value, yet the second is refused: the option's name
  // decides, not what follows it.
  EXPECT_EQ(Parse({"--plots", "a", "--batch", "--plots", "a"}).error, "--plots is given twice");
  // An empty string is present as an argument, so the message is not "needs a value" but the one
  // that says what the value must be.
  EXPECT_EQ(Parse({"--batch", "--csv", ""}).error,
            "--csv needs the name of a file, not an empty one");
  EXPECT_EQ(Parse({"--plots", ""}).error, "--plots needs the name of a folder, not an empty one");
  // Different options do not count as repeats of each other, and both are allowed without --batch.
  EXPECT_EQ(Parse({"--csv", "a.csv", "--plots", "pics"}).error, "");
}

}  // namespace

}  // namespace micropinch
