#include "params/parameter_menu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/program_exit.h"
#include "model/parameter_validation.h"
#include "params/defaults_file.h"
#include "params/record_codec.h"
#include "support/scripted_console.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

namespace fs = std::filesystem;

const std::string kSep(79, '_');
const char* kNumbers = "No 1      2       3       4       5       6       7       8       9";

// The menu on a scripted console, with its defaults file in a directory of its own.
// Run() drives the menu until the scripted keys run out (the screen then shows the page
// waiting for the next key) or the menu returns.
class MenuTest : public testing::Test, protected ScriptedConsole {
 protected:
  // Saves a parameter set as the defaults file the menu will load.
  void GivenDefaults(const PinchParameters& p) {
    std::string error;
    ASSERT_TRUE(SaveDefaults(defaults_, p, &error)) << error;
  }
  static PinchParameters WorkedExample() {
    PinchParameters p;
    p.Z1nuc = 1;
    p.A1 = 4;
    p.mb1 = 2;
    p.ksi1 = 1;
    p.Out = 1;
    p.Z2nuc = 1;
    p.A2 = 4;
    p.mb2 = 2;
    p.ksi2 = 0;
    p.P = 1;
    p.H = 5;
    p.R = 1;
    p.U = 10;
    p.L = 100;
    p.C = 1;
    p.ALF = 1;
    p.im = 50;
    p.Rdist = 0.5;
    p.t0 = 1.5e-6;
    p.T1low = 200;
    p.T1up = 500;
    p.T2low = 1000;
    p.T2up = 3000;
    return p;
  }

  // True when the menu returned, false when it was waiting for a key that never came.
  bool Run() {
    TextStream out(&console);
    MenuContext menu{console, out, params, state, defaults_, 0};
    try {
      RunParameterMenu(menu);
      return true;
    } catch (const ProgramExit&) {
      return false;
    }
  }

  void ExpectRows(const std::vector<std::string>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(Row(static_cast<int>(i) + 1), rows[i]) << "row " << i + 1;
    for (int r = static_cast<int>(rows.size()) + 1; r <= kScreenRows; ++r)
      EXPECT_EQ(Row(r), "") << "row " << r;
  }

  PinchParameters params;
  PinchState state;
  TempDirectory temp_;
  std::string defaults_ = temp_.File(kDefaultsFileName);
};

TEST_F(MenuTest, MixturePageLayout) {
  PinchParameters p = WorkedExample();
  p.ksi1 = 0.9;
  p.ksi2 = 0.1;
  p.Z2nuc = 26;
  p.A2 = 56;
  p.mb2 = 1;
  p.Out = 3;
  GivenDefaults(p);
  EXPECT_FALSE(Run());
  ExpectRows({
      "Two component mixture parameters:",
      kSep,
      "      First component                         Second component",
      kNumbers,
      kSep,
      "Z1nuc     A1     mb1     ksi1  Out(123) Z2nuc     A2     mb2     ksi2",
      "  1       4       2     0.900      3      26      56      1     0.100",
      kSep,
      "",
      "?>>",
  });
  EXPECT_EQ(console.screen().CursorColumn(), 4);
  EXPECT_EQ(console.screen().CursorRow(), 10);
}

TEST_F(MenuTest, SetupPageLayout) {
  PinchParameters p = WorkedExample();
  p.P = 3;
  p.U = 13.5;  // a tie: away from zero
  p.L = 110;
  p.C = 30;
  GivenDefaults(p);
  keys.Type("\n");
  EXPECT_FALSE(Run());
  ExpectRows({
      "Setup parameters:",
      kSep,
      "",
      kNumbers,
      kSep,
      "",
      "P(torr) H(cm)   R(cm)   U(kV)   L(nGn)  C(mkF)   ALF      im      Bz",
      " 3.000   5.0    1.000     14     110       30     1       50      0",
      kSep,
      "",
      "?>>",
  });
}

TEST_F(MenuTest, ProgramPageLayoutWithTheDerivedLine) {
  // L = 100 nH, C = 1 uF, U = 10 kV: omega = 1/sqrt(1e-13) = 3.162e6 /s, so
  // T/4 = (pi/2)/omega = 0.4967 us and CURmax = 1e4 V * omega * 1e-6 F = 31.6 kA.
  // Deuterium at 1 torr: 2 * 3.537e16 = 7.074e16 atoms/cm^3 on the axis; with
  // Rdist = 0.5 cm and R = 1 cm, 2*pi*n0*Rdist*(Rdist - (Rdist + R)*e^-2) = 6.60e16 /cm.
  GivenDefaults(WorkedExample());
  keys.Type("\n\n");
  EXPECT_FALSE(Run());
  ExpectRows({
      "Program parameters:",
      kSep,
      "",
      kNumbers,
      kSep,
      "",
      "Rdist,cm Rs,cm  t0,mks                T1low,ev T1up,ev T2low,ev T2up,ev",
      "   0.50   0.00   1.50                    200     500     1000     3000",
      kSep,
      "",
      "T/4 =  0.497 mks    CURmax =   32 kA    total Ni =   6.6+16 cm-1",
      kSep,
      "",
      "?>>",
  });
}

TEST_F(MenuTest, DerivedValuesThatCannotBeComputedShowAsSuch) {
  PinchParameters p = WorkedExample();
  p.L = 0;
  p.Rdist = 0;
  GivenDefaults(p);
  keys.Type("\n\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(11), "T/4 =    n/a mks    CURmax =  n/a kA    total Ni =      n/a cm-1");
}

struct StoreCase {
  const char* keys;  // from the first page on
  const char* what;
  double (*get)(const PinchParameters&);
  double expected;
};

TEST_F(MenuTest, EveryItemIsStoredWhereItBelongs) {
  const StoreCase cases[] = {
      {"1 10\n", "Z1nuc", [](const PinchParameters& p) { return p.Z1nuc; }, 10},
      {"2 40\n", "A1", [](const PinchParameters& p) { return p.A1; }, 40},
      {"3 2.5\n", "mb1 2.5", [](const PinchParameters& p) { return double(p.mb1); }, 2},
      {"3 3.5\n", "mb1 3.5", [](const PinchParameters& p) { return double(p.mb1); }, 4},
      {"4 0.3\n", "ksi1", [](const PinchParameters& p) { return p.ksi1; }, 0.3},
      {"4 0.3\n", "ksi2 from ksi1", [](const PinchParameters& p) { return p.ksi2; }, 1 - 0.3},
      {"5 2.7\n", "Out", [](const PinchParameters& p) { return double(p.Out); }, 3},
      {"6 26\n", "Z2nuc", [](const PinchParameters& p) { return p.Z2nuc; }, 26},
      {"7 56\n", "A2", [](const PinchParameters& p) { return p.A2; }, 56},
      {"8 -1.5\n", "mb2", [](const PinchParameters& p) { return double(p.mb2); }, -2},
      {"9 0.9\n", "ksi2", [](const PinchParameters& p) { return p.ksi2; }, 0.9},
      {"9 0.9\n", "ksi1 from ksi2", [](const PinchParameters& p) { return p.ksi1; }, 1 - 0.9},
      {"\n1 3\n", "P", [](const PinchParameters& p) { return p.P; }, 3},
      {"\n2 7.5\n", "H", [](const PinchParameters& p) { return p.H; }, 7.5},
      {"\n3 0.8\n", "R", [](const PinchParameters& p) { return p.R; }, 0.8},
      {"\n4 13.5\n", "U", [](const PinchParameters& p) { return p.U; }, 13.5},
      {"\n5 110\n", "L", [](const PinchParameters& p) { return p.L; }, 110},
      {"\n6 30\n", "C", [](const PinchParameters& p) { return p.C; }, 30},
      {"\n7 2\n", "ALF", [](const PinchParameters& p) { return p.ALF; }, 2},
      {"\n8 20.5\n", "im", [](const PinchParameters& p) { return double(p.im); }, 20},
      {"\n9 1e3\n", "Bz", [](const PinchParameters& p) { return p.Bz; }, 1000},
      {"\n\n1 0.25\n", "Rdist", [](const PinchParameters& p) { return p.Rdist; }, 0.25},
      {"\n\n2 0.1\n", "Rs", [](const PinchParameters& p) { return p.Rs; }, 0.1},
      {"\n\n3 1.5\n", "t0", [](const PinchParameters& p) { return p.t0; }, 1.5e-6},
      {"\n\n6 11\n", "T1low", [](const PinchParameters& p) { return p.T1low; }, 11},
      {"\n\n7 12\n", "T1up", [](const PinchParameters& p) { return p.T1up; }, 12},
      {"\n\n8 13\n", "T2low", [](const PinchParameters& p) { return p.T2low; }, 13},
      {"\n\n9 14\n", "T2up", [](const PinchParameters& p) { return p.T2up; }, 14},
  };
  for (const StoreCase& c : cases) {
    params = PinchParameters{};
    GivenDefaults(WorkedExample());
    keys = ScriptedKeys{};
    keys.Type(c.keys);
    EXPECT_FALSE(Run());
    EXPECT_EQ(c.get(params), c.expected) << c.what;
  }
}

TEST_F(MenuTest, ItemPromptAndRedrawnValue) {
  GivenDefaults(WorkedExample());
  keys.Type("\n\n3");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(14), "?>>item No3 =?");  // waiting for the number
  // Run again from the start with the number typed: the page shows the new value.
  params = PinchParameters{};
  keys = ScriptedKeys{};
  keys.Type("\n\n3 2.25\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(8).substr(0, 21), "   0.50   0.00   2.25");
}

TEST_F(MenuTest, ProgramItemsFourAndFiveChangeNothingAndSaySo) {
  const char* entries[] = {"4 99\n", "5 77\n", "4 abc\n"};  // a word is no different
  for (const char* entry : entries) {
    params = PinchParameters{};
    GivenDefaults(WorkedExample());
    keys = ScriptedKeys{};
    keys.Type(std::string("\n\n") + entry);
    EXPECT_FALSE(Run());
    const PinchParameters expected = WorkedExample();  // the fields on both sides
    EXPECT_EQ(params.t0, expected.t0) << entry;
    EXPECT_EQ(params.T1low, expected.T1low) << entry;
    EXPECT_EQ(params.Rs, expected.Rs) << entry;
    EXPECT_EQ(Row(14), "Item " + std::string(1, entry[0]) +
                           " is not used on this page; nothing was changed.")
        << entry;
    EXPECT_EQ(Row(15), "?>>") << entry;
  }
}

TEST_F(MenuTest, AWordThatIsNoNumberKeepsTheValueAndSaysSo) {
  GivenDefaults(WorkedExample());
  keys.Type("1 ten\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(params.Z1nuc, 1);
  EXPECT_EQ(Row(10), "\"ten\" is not a number; item 1 keeps its value.");
  EXPECT_EQ(Row(11), "?>>");
  // Run again with an entry after the word: the menu stays usable and takes it.
  params = PinchParameters{};
  keys = ScriptedKeys{};
  keys.Type("1 ten\n1 2\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(params.Z1nuc, 2);
}

TEST_F(MenuTest, AWordBeyondAsciiIsQuotedAsTheScreenShowsIt) {
  // "e acute, 1" and a fullwidth five: one "?" for every byte, in the echo and in the
  // quoted word, so every later row starts where the terminal shows it.
  const std::string eAcute = "\xc3\xa9", fullwidthFive = "\xef\xbc\x95";
  GivenDefaults(WorkedExample());
  keys.Type("1" + eAcute + "1\n1" + fullwidthFive);
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(10), "\"??1\" is not a number; item 1 keeps its value.");
  EXPECT_EQ(Row(11), "?>>item No1 =? ???");
  keys = ScriptedKeys{};
  keys.Type("1" + eAcute + "1\n1xyz\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(10), "\"xyz\" is not a number; item 1 keeps its value.");
  EXPECT_EQ(params.Z1nuc, 1);
}

TEST_F(MenuTest, AnEmptyEntryLineWaitsForANumber) {
  GivenDefaults(WorkedExample());
  keys.Type("1\n\n  \n7\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(params.Z1nuc, 7);
}

TEST_F(MenuTest, IllegalKeyGivesFourLinesAndANewPromptWithoutRedrawing) {
  GivenDefaults(WorkedExample());
  keys.Type("x");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(10), "?>> illegal entry; legal are: \"1\"..\"9\" - to change items;");
  EXPECT_EQ(Row(11), "                              \"<CR>\" - to continue program");
  EXPECT_EQ(Row(12), "                              \"d\" - save values as default");
  EXPECT_EQ(Row(13), "                              \"h\" - to get help");
  EXPECT_EQ(Row(14), "?>>");
  EXPECT_EQ(Row(1), "Two component mixture parameters:");
}

TEST_F(MenuTest, HelpThenADigitOpensThatItem) {
  GivenDefaults(WorkedExample());
  keys.Type("h");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(10),
            "?>> You are asked to change values of the menu items or accept suggested ones.");
  EXPECT_EQ(Row(11), "A1, A2 -       Atomic weights of the components of");
  EXPECT_EQ(Row(16), "Out = 1  -     will direct the program output only to the screen");
  EXPECT_EQ(Row(18), "               Printer must be switched to \"130 char/line\" mode");
  EXPECT_EQ(Row(19), "Out = 3  -     will direct output to the PZ41.OUT file.");
  EXPECT_EQ(Row(24), std::string(24, ' ') + "STRIKE ANY KEY WHEN READY...");

  params = PinchParameters{};
  keys = ScriptedKeys{};
  keys.Type("h3");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(1), "Two component mixture parameters:");  // redrawn
  EXPECT_EQ(Row(10), "?>>item No3 =?");
}

TEST_F(MenuTest, HelpThenEnterLeavesThePage) {
  GivenDefaults(WorkedExample());
  keys.Type("h\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(1), "Setup parameters:");
}

TEST_F(MenuTest, ProgramPageHelpJoinsItsTwoPartLines) {
  GivenDefaults(WorkedExample());
  keys.Type("\n\nh");
  EXPECT_FALSE(Run());
  // Prompt on row 14 and eleven help lines fill the screen: the last line end scrolls it
  // up by one, and the wait message then lands on the row of the last help line.
  EXPECT_EQ(Row(18), "time -  Moment of initiating the discharge. You may switch current to the");
  EXPECT_EQ(Row(19),
            "        discharge gap when it has already grew to the value defined by \"time\";");
  EXPECT_EQ(Row(24), "are given." + std::string(14, ' ') + "STRIKE ANY KEY WHEN READY...");
}

TEST_F(MenuTest, CursorKeysActThroughTheirScanCodes) {
  GivenDefaults(WorkedExample());
  keys.Extended(scan::kUp);  // ESC is illegal, 72 is "H"
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(10), "?>> illegal entry; legal are: \"1\"..\"9\" - to change items;");
  EXPECT_EQ(Row(14),
            "?>> You are asked to change values of the menu items or accept suggested ones.");

  keys = ScriptedKeys{};
  keys.Extended(scan::kDown);  // ESC and 80 ("P") are both illegal
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(14), "?>> illegal entry; legal are: \"1\"..\"9\" - to change items;");
  EXPECT_EQ(Row(18), "?>>");

  fs::remove(defaults_);
  params = WorkedExample();
  keys = ScriptedKeys{};
  keys.Extended(scan::kF10);  // 68 is "D": saves
  EXPECT_FALSE(Run());
  ASSERT_TRUE(fs::exists(defaults_));
  EXPECT_EQ(fs::file_size(defaults_), 216u);
  EXPECT_EQ(Row(10), "The defaults were saved to " + defaults_ + ".");
  EXPECT_EQ(Row(11), "?>>");
}

TEST_F(MenuTest, SaveStoresAllThreePagesAndReloadsBitForBit) {
  GivenDefaults(WorkedExample());
  keys.Type("4 0.3\nd");
  EXPECT_FALSE(Run());
  EXPECT_EQ(fs::file_size(defaults_), 216u);
  EXPECT_EQ(Row(1), "Two component mixture parameters:");
  EXPECT_EQ(Row(10), "The defaults were saved to " + defaults_ + ".");
  EXPECT_EQ(Row(11), "?>>");
  PinchParameters reloaded;
  LoadDefaults(defaults_, reloaded);
  EXPECT_EQ(EncodeDouble(reloaded.ksi1), EncodeDouble(0.3));
  EXPECT_EQ(EncodeDouble(reloaded.ksi2), EncodeDouble(1 - 0.3));
  EXPECT_EQ(EncodeDouble(reloaded.t0), EncodeDouble(1.5e-6));  // a page 3 value
  EXPECT_EQ(reloaded.im, 50);                                  // a page 2 value
}

TEST_F(MenuTest, TheSaveNoticeNamesTheFolderOfAFileNamedWithoutOne) {
  // The program saves to "setup41.pz" in the current folder: the notice says which.
  GivenDefaults(WorkedExample());
  const fs::path before = fs::current_path();
  fs::current_path(temp_.path);
  defaults_ = kDefaultsFileName;
  keys.Type("\nd");
  const bool returned = Run();
  const fs::path folder = fs::current_path();
  fs::current_path(before);
  EXPECT_FALSE(returned);
  EXPECT_EQ(Row(1), "Setup parameters:");
  EXPECT_EQ(Row(11), "The defaults were saved to " + (folder / kDefaultsFileName).string() + ".");
  EXPECT_EQ(Row(12), "?>>");
}

TEST_F(MenuTest, AFailedSaveSaysWhyAndTheMenuGoesOn) {
  // A folder of the name: the defaults cannot be written there.
  fs::create_directory(defaults_);
  keys.Type("d");
  EXPECT_FALSE(Run());
  EXPECT_NE(
      sink.transcript.find("Cannot save the defaults to " + defaults_ + ": Is a directory.\n?>>"),
      std::string::npos)
      << sink.transcript;
  EXPECT_EQ(Row(1), "Two component mixture parameters:");
  // Run again with an entry after the failed save: the menu goes on and takes it.
  params = PinchParameters{};
  keys = ScriptedKeys{};
  keys.Type("d1 5\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(params.Z1nuc, 5);
}

TEST_F(MenuTest, CtrlZLeavesAPageAndTheMenuReturnsWithARunnableSet) {
  GivenDefaults(WorkedExample());
  keys.Key(26).Type("\n").Key(26);
  EXPECT_TRUE(Run());
  EXPECT_GT(state.omega, 0);  // derived when the setup page was left
  EXPECT_NEAR(state.escapeLogFactor, 0.45867514538708193, 1e-16);
}

TEST_F(MenuTest, ASetThatCannotBeRunStartsTheMenuAgainWithTheReason) {
  PinchParameters p = WorkedExample();
  p.C = 0;
  GivenDefaults(p);
  keys.Type("\n\n\n");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Row(1), "Two component mixture parameters:");
  EXPECT_EQ(Row(10), "These values cannot be run; mend them and go through the pages again:");
  EXPECT_NE(Row(11).find("C"), std::string::npos) << Row(11);
  // Mending C on the setup page lets the run start.
  params = PinchParameters{};
  keys = ScriptedKeys{};
  keys.Type("\n\n\n\n6 1\n\n\n");
  EXPECT_TRUE(Run());
  EXPECT_EQ(params.C, 1);
}

TEST_F(MenuTest, UnusableValuesInTheDefaultsFileAreNamedOnTheFirstPage) {
  std::vector<double> records(27, 1.0);
  records[12] = 1e6;  // im
  {
    std::ofstream out(defaults_, std::ios::binary);
    for (double v : records) {
      Record r = EncodeDouble(v);
      out.write(reinterpret_cast<const char*>(r.data()), 8);
    }
  }
  EXPECT_FALSE(Run());
  EXPECT_NE(sink.transcript.find("record 13 (im) holds 1000000"), std::string::npos)
      << sink.transcript;
  EXPECT_EQ(params.im, 0);
}

// The reasons shown under the first page after a refusal, each put together again from
// its rows: a reason begins two blanks in, its further rows four. Every row must fit the
// 79 columns of the separator, and the rows end at the prompt.
template <typename RowText>
std::vector<std::string> ShownReasons(RowText rowText, int* headerRow) {
  std::vector<std::string> reasons;
  *headerRow = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    const std::string row = rowText(r);
    EXPECT_LE(row.size(), 79u) << "row " << r << ": " << row;
    if (row == "These values cannot be run; mend them and go through the pages again:") {
      *headerRow = r;
    } else if (*headerRow == 0 || row == "?>>") {
      continue;
    } else if (row.rfind("    ", 0) == 0) {
      if (reasons.empty())
        ADD_FAILURE() << "a continued row first: " << row;
      else
        reasons.back() += " " + row.substr(4);
    } else if (row.rfind("  ", 0) == 0) {
      reasons.push_back(row.substr(2));
    }
  }
  return reasons;
}

std::vector<std::string> ReasonsOf(const PinchParameters& p) {
  std::vector<std::string> reasons;
  for (const ParameterProblem& problem : ValidateParameters(p)) reasons.push_back(problem.message);
  return reasons;
}

TEST_F(MenuTest, AReasonIsWrappedAtWordsInTheSeventyNineColumns) {
  PinchParameters p = WorkedExample();
  p.Bz = 1e6;  // a reason of four rows
  GivenDefaults(p);
  keys.Type("\n\n\n");
  EXPECT_FALSE(Run());
  int header = 0;
  const std::vector<std::string> shown = ShownReasons([this](int r) { return Row(r); }, &header);
  EXPECT_EQ(header, 10);  // under the first page, as before
  ASSERT_EQ(ReasonsOf(p).size(), 1u);
  EXPECT_GT(ReasonsOf(p)[0].size(), 3 * 79u);
  EXPECT_EQ(shown, ReasonsOf(p));
}

TEST_F(MenuTest, EveryReasonOfAnAllZeroSetIsShownAboveThePrompt) {
  GivenDefaults(PinchParameters{});
  keys.Type("\n\n\n");
  EXPECT_FALSE(Run());
  int header = 0;
  const std::vector<std::string> shown = ShownReasons([this](int r) { return Row(r); }, &header);
  EXPECT_GT(header, 0) << "the heading scrolled away";
  const std::vector<std::string> all = ReasonsOf(PinchParameters{});
  EXPECT_EQ(all.size(), 14u);
  EXPECT_EQ(shown, all);
  EXPECT_EQ(Row(kScreenRows), "?>>");
}

}  // namespace

}  // namespace micropinch
