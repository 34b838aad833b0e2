/*
 * Checks how NAME=VALUE settings reach a PinchParameters, from the text of one number up to a
 * setup file with settings on top. ParseDecimal is tried alone first, then ApplyOverrides on a
 * built-in setup, then LoadSetup, which reads a file and applies the settings to what it read.
 * Refusals are checked as closely as successes: the message must open with the setting as typed,
 * and the parameters compared must keep their earlier values.
 */
#include "params/parameter_overrides.h"

#include <gtest/gtest.h>

#include "model/example_setups.h"
#include "params/defaults_file.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

TEST(ParameterOverrides, DecimalNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    // Compared only where ok is true; the 0 in the refused rows is filler.
    double value;
  };
  const Case cases[] = {
      {"5", true, 5},      {"+0.5", true, 0.5}, {"-1e-3", true, -1e-3}, {"1E3", true, 1000},
      {".25", true, 0.25}, {"", false, 0},      {"+", false, 0},        {"abc", false, 0},
      {"5x", false, 0},    {" 5", false, 0},    {"5 ", false, 0},       {"inf", false, 0},
      {"nan", false, 0},   {"0x10", false, 0},  {"1,5", false, 0},      {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    // No accepted row expects -42, so a parse that reports success without writing its result
    // fails the comparison below.
    double v = -42;
    EXPECT_EQ(ParseDecimal(c.text, &v), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ParameterOverrides, AppliedInOrderAsTheMenuStoresThem) {
  PinchParameters p = DeuteriumFocusSetup();
  std::string error;
  // P is given twice to show that settings apply from left to right: 5 is stored first, then 6
  // replaces it.
  ASSERT_TRUE(ApplyOverrides({"P=5", "t0=0.5", "ksi2=0.01", "im=20", "P=6"}, p, &error)) << error;
  EXPECT_EQ(p.P, 6);
  // The typed 0.5 is stored scaled by 1e-6, so the comparison allows for a rounding error in the
  // last digits.
  EXPECT_DOUBLE_EQ(p.t0, 0.5e-6);
  EXPECT_EQ(p.ksi2, 0.01);
  // Only ksi2 was set; ksi1 follows as one minus it, keeping the sum of the two abundances at 1.
  EXPECT_EQ(p.ksi1, 1 - 0.01);
  EXPECT_EQ(p.im, 20);
}

// R0, no menu item and no record of the setup file, is set by its name as the menu's
// items are; a negative resistance is refused, and the list of names ends with it.
TEST(ParameterOverrides, TheBanksResistanceBeyondTheMenu) {
  PinchParameters p = DeuteriumFocusSetup();
  EXPECT_EQ(p.R0, 0.0);
  std::string error;
  ASSERT_TRUE(ApplyOverrides({"R0=8", "L=100"}, p, &error)) << error;
  EXPECT_EQ(p.R0, 8.0);
  EXPECT_EQ(p.L, 100.0);
  // FindItemByName covers the menu's items and R0, while FindParameterItem knows the menu alone.
  // ExtensionOf tells the two kinds apart, giving null for a menu item such as L.
  const ParameterItem* item = FindItemByName("R0", &error);
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->unit, "mOhm");
  EXPECT_EQ(ItemValue(p, *item), 8.0);
  ASSERT_NE(ExtensionOf(*item), nullptr);
  EXPECT_EQ(ExtensionOf(*FindParameterItem("L")), nullptr);
  EXPECT_EQ(FindParameterItem("R0"), nullptr);  // the menu has no R0

  EXPECT_FALSE(ApplyOverrides({"R0=-0.5"}, p, &error));
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(error.rfind("--set R0=-0.5: R0 is the bank's resistance", 0), 0u) << error;
  EXPECT_NE(error.find("0 mOhm or more"), std::string::npos) << error;
  // The 8 set earlier survives the refused -0.5.
  EXPECT_EQ(p.R0, 8.0);
  EXPECT_FALSE(FindItemByName("Q", &error));
  EXPECT_EQ(error.substr(error.size() - 7), "T2up R0") << error;
}

TEST(ParameterOverrides, EachMistakeIsNamedInOneLine) {
  struct Case {
    const char* setting;
    // The opening of the expected error, not necessarily its whole text.
    const char* message;
  };
  const Case cases[] = {
      {"Q=1", "--set Q=1: no parameter is called Q; the names are Z1nuc A1 mb1 ksi1 Out"},
      {"p=1", "--set p=1: no parameter is called p"},
      {"P", "--set P: give NAME=VALUE"},
      {"=3", "--set =3: give NAME=VALUE"},
      {"P=", "--set P=: no value (P in torr)"},
      {"P=abc", "--set P=abc: abc is not a number (P in torr)"},
      {"ksi2=0.5.1", "--set ksi2=0.5.1: 0.5.1 is not a number (ksi2)"},
      {"im=2.5", "--set im=2.5: im holds a whole number from -32768 to 32767"},
      {"mb1=40000", "--set mb1=40000: mb1 holds a whole number from -32768 to 32767"},
      {"P=1e999", "--set P=1e999: 1e999 is not a number"},
      // The abundance typed is named, not the other one that it would make negative.
      {"ksi1=1e308", "--set ksi1=1e308: an abundance is from 0 to 1 (ksi2 is one minus it)"},
      {"ksi2=1.5", "--set ksi2=1.5: an abundance is from 0 to 1 (ksi1 is one minus it)"},
      {"ksi1=-0.01", "--set ksi1=-0.01: an abundance is from 0 to 1"},
  };
  for (const Case& c : cases) {
    PinchParameters p = DeuteriumFocusSetup();
    const PinchParameters before = p;
    std::string error;
    EXPECT_FALSE(ApplyOverrides({c.setting}, p, &error)) << c.setting;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(p.P, before.P);
    EXPECT_EQ(p.im, before.im);
    // Both abundances are compared because setting either one rewrites the other.
    EXPECT_EQ(p.ksi1, before.ksi1);
    EXPECT_EQ(p.ksi2, before.ksi2);
  }
}

TEST(ParameterOverrides, TheSetupFileIsReadFirst) {
  TempDirectory dir("overrides");
  const std::string file = dir.File("setup41.pz");
  std::string error;
  ASSERT_TRUE(SaveDefaults(file, IronVacuumSparkSetup(), &error)) << error;
  PinchParameters p;
  SetupLoad load = LoadSetup(file, {"U=25"}, p);
  ASSERT_TRUE(load.ok) << load.error;
  // Z2nuc comes from the file, since no setting names it, whereas U shows the setting applied over
  // the file's value.
  EXPECT_EQ(p.Z2nuc, 26);
  EXPECT_EQ(p.U, 25);
  EXPECT_FALSE(LoadSetup(dir.File("missing.pz"), {}, p).ok);
  EXPECT_EQ(LoadSetup(dir.File("missing.pz"), {}, p).error,
            "cannot read the setup " + dir.File("missing.pz") + ": No such file or directory");
  // A name that opens but holds no setup.
  EXPECT_EQ(LoadSetup(dir.path.string(), {}, p).error,
            "cannot read the setup " + dir.path.string() + ": Is a directory");
  // The file itself reads well here, so the error is the setting's own, without the "cannot read
  // the setup" opening.
  EXPECT_EQ(LoadSetup(file, {"U=x"}, p).error, "--set U=x: x is not a number (U in kV)");
}

}  // namespace

}  // namespace micropinch
