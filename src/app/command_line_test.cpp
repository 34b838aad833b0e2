#include "app/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace micropinch {

namespace {

CommandLine Parse(std::initializer_list<const char*> args) {
  std::vector<const char*> argv = {"micropinch"};
  argv.insert(argv.end(), args);
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, FirstPlainArgumentIsTheDriverPathCutTo66) {
  EXPECT_EQ(Parse({}).driverPath, "");
  EXPECT_EQ(Parse({"C:\\TP\\BGI"}).driverPath, "C:\\TP\\BGI");
  std::string longPath(70, 'd');
  EXPECT_EQ(Parse({longPath.c_str()}).driverPath, std::string(66, 'd'));
  EXPECT_EQ(Parse({"--printer", "|lp", "fonts"}).driverPath, "fonts");
}

TEST(CommandLine, BatchTakesAnOptionalSetup) {
  CommandLine a = Parse({"--batch"});
  EXPECT_TRUE(a.batch);
  EXPECT_EQ(a.setupPath, "setup41.pz");
  CommandLine b = Parse({"--batch", "examples/neon/setup41.pz", "--plots", "out"});
  EXPECT_EQ(b.setupPath, "examples/neon/setup41.pz");
  EXPECT_EQ(b.plotsDir, "out");
  CommandLine c = Parse({"--batch", "--printer", "p.prn"});
  EXPECT_EQ(c.setupPath, "setup41.pz");
  EXPECT_EQ(c.printer, "p.prn");
}

TEST(CommandLine, MistakesAreNamed) {
  EXPECT_EQ(Parse({"--printer"}).error, "--printer needs a value");
  EXPECT_EQ(Parse({"--colour"}).error, "unknown option --colour");
  EXPECT_EQ(Parse({"a", "b"}).error, "unexpected argument b");
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
}

}  // namespace

}  // namespace micropinch
