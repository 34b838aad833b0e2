#include "params/parameter_menu.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console/word_wrap.h"
#include "model/initial_conditions.h"
#include "model/parameter_validation.h"
#include "params/defaults_file.h"
#include "params/parameter_items.h"
#include "params/parameter_listing.h"

namespace micropinch {

namespace {

constexpr int kEnter = 13;
constexpr int kCtrlZ = 26;

// One help line; a second text, when there is one, follows on the same line.
struct HelpLine {
  const char* text;
  const char* more = "";
};

const HelpLine kMixtureHelp[] = {
    {"A1, A2 -       Atomic weights of the components of"},
    {"               material introduced into the discharge gap;"},
    {"Z1nuc, Z2nuc - Nuclear charges of the components;"},
    {"mb1, mb2 -     Numbers of atoms in molecules;"},
    {"ksi1,ksi2 -    Volumic abundances of the components;"},
    {"Out = 1  -     will direct the program output only to the", " screen"},
    {"Out = 2  -     will direct output also to the printer."},
    {"               Printer must be switched to", " \"130 char/line\" mode"},
    {"Out = 3  -     will direct output to the PZ41.OUT file."},
};

const HelpLine kSetupHelp[] = {
    {"P -   Total pressure of gas or plasma mixture at axis;"},
    {"H -   Distance between the electrodes;"},
    {"R -   Initial radius of the pinching gas (plasma);"},
    {"U -   Initial capacitor battery voltage;"},
    {"L -   Total circuit inductance;"},
    {"C -   Capacity of the battery;"},
    {"ALF - The aspect ratio (h/r) of the \"neck\";"},
    {"im -  Number of steps between outputs;"},
    {"Bz -  Z-component of magnetic field. It is assumed to be"},
    {"      frozen into the plasma and compressing with it."},
};

const HelpLine kProgramHelp[] = {
    {"Rdist - Works only for neutral initial gas. Means radius"},
    {"        at which pressure decreases by factor exp(-1);"},
    {"Rs -    Initial inner radius of the ionized shell."},
    {"        For totally ionized initial gas Rs must be zero;"},
    {"time -  Moment of initiating the discharge. You may", " switch current to the"},
    {"        discharge gap when it has already grew to the", " value defined by \"time\";"},
    {"T11,T12 - Lower and upper limits of the 1st temperature"},
    {"        interval for which total emitted energy is", " calculated;"},
    {"T21,T22 - Analogous limits for the 2nd temperature", " interval."},
    {"Below the menu calculated circuit parameters and linear", " particles density"},
    {"are given."},
};

constexpr const char* kItemNumbers =
    "No 1      2       3       4       5       6       7       8       9";

// The state of the dialogue: the page on screen and the notices to show under it
// when it is drawn next (a word that was no number, a failed save, what loading the
// defaults found, why a set cannot be run).
struct MenuPage {
  int number = 1;
  std::vector<std::string> notices;
};

void Line(MenuContext& m, const char* text) {
  m.out.Write(text);
  m.out.EndLine();
}

// The widest line of a reason why a set cannot be run, that of the separator: a line of
// the full 80 columns would wrap the cursor on to the next row by itself, and a longer
// one would be cut in the middle of a word.
constexpr int kReasonWidth = 79;

void DrawPage(MenuContext& m, MenuPage& page) {
  m.console.ClearTextWindow();
  switch (page.number) {
    case 1:
      Line(m, "Two component mixture parameters:");
      Line(m, kSeparatorLine);
      Line(m, "      First component                         Second component");
      Line(m, kItemNumbers);
      Line(m, kSeparatorLine);
      ListMixtureParameters(m.out, m.params);
      break;
    case 2:
    case 3:
      Line(m, page.number == 2 ? "Setup parameters:" : "Program parameters:");
      Line(m, kSeparatorLine);
      m.out.EndLine();
      Line(m, kItemNumbers);
      Line(m, kSeparatorLine);
      m.out.EndLine();
      if (page.number == 2) {
        ListSetupParameters(m.out, m.params);
      } else {
        ListProgramParameters(m.out, m.params, m.state);
      }
      break;
  }
  for (const std::string& notice : page.notices) Line(m, notice.c_str());
  page.notices.clear();
}

void EnterItem(MenuContext& m, MenuPage& page, int digit) {
  const ParameterItem& target = kMenuItems[page.number - 1][digit - 1];
  m.out.Write("item No");
  m.out.Write(static_cast<char>('0' + digit));
  m.out.Write(" =? ");
  NumberEntry entry = m.console.ReadNumberLine();
  std::string item = "item " + std::to_string(digit);
  if (target.store == ItemStore::kNothing) {
    // The item asks for its value as every other does, but the page has no field there.
    page.notices.push_back("Item " + std::to_string(digit) +
                           " is not used on this page; nothing was changed.");
    return;
  }
  if (!entry.ok) {
    page.notices.push_back("\"" + entry.word + "\" is not a number; " + item + " keeps its value.");
    return;
  }
  std::string problem;
  if (!StoreItem(m.params, target, entry.value, &problem)) {
    page.notices.push_back("The value of " + item + " " + problem + "; it keeps its value.");
  }
}

void ShowHelp(MenuContext& m, const MenuPage& page) {
  m.out.Write(" You are asked to change values of the menu items or accept suggested ones.");
  m.out.EndLine();
  auto write = [&](const auto& lines) {
    for (const HelpLine& line : lines) {
      m.out.Write(line.text);
      m.out.Write(line.more);
      m.out.EndLine();
    }
  };
  switch (page.number) {
    case 1:
      write(kMixtureHelp);
      break;
    case 2:
      write(kSetupHelp);
      break;
    default:
      write(kProgramHelp);
      break;
  }
  WaitStrikeAnyKey(m);
}

// The file a save wrote, as a full path: a name of its own says nothing of the folder.
std::string WhereSaved(const std::string& fileName) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(fileName, error);
  return error ? fileName : full.string();
}

// One page: drawn, a key, the key handled, drawn again, until Enter or Ctrl-Z.
void RunPage(MenuContext& m, MenuPage& page) {
  for (;;) {
    DrawPage(m, page);
    int k = ReadMenuKey(m);
    if (k == kEnter || k == kCtrlZ) return;
    if (k >= '1' && k <= '9') {
      EnterItem(m, page, k - '0');
    } else if (k == 'D') {
      std::string error;
      if (SaveDefaults(m.defaultsFileName, m.params, &error)) {
        page.notices.push_back("The defaults were saved to " + WhereSaved(m.defaultsFileName) +
                               ".");
      } else {
        page.notices.push_back(error);
      }
    } else if (k == 'H') {
      ShowHelp(m, page);
    }
  }
}

}  // namespace

int ReadMenuKey(MenuContext& m) {
  for (;;) {
    m.out.Write("?>>");
    int k = m.console.GetKeyChar();
    if (k < 128) k = std::toupper(k);
    m.lastKey = static_cast<char>(k);
    if (k == kEnter || k == kCtrlZ || (k >= '1' && k <= '9') || k == 'D' || k == 'H') return k;
    Line(m, " illegal entry; legal are: \"1\"..\"9\" - to change items;");
    Line(m, "                              \"<CR>\" - to continue program");
    Line(m, "                              \"d\" - save values as default");
    Line(m, "                              \"h\" - to get help");
  }
}

void WaitStrikeAnyKey(MenuContext& m) {
  m.console.PlaceCursor(25, 24);
  m.out.Write("STRIKE ANY KEY WHEN READY...");
  m.console.WaitUntilKeyWaiting();
}

void RunParameterMenu(MenuContext& m) {
  ComputeEscapeLogFactor(m.state);
  MenuPage page;
  DefaultsLoad load = LoadDefaults(m.defaultsFileName, m.params);
  page.notices = load.warnings;
  for (;;) {
    page.number = 1;
    RunPage(m, page);
    page.number = 2;
    RunPage(m, page);
    DeriveMixtureAndCircuit(m.params, m.state);
    page.number = 3;
    RunPage(m, page);
    std::vector<ParameterProblem> problems = ValidateParameters(m.params);
    if (problems.empty()) return;
    page.notices.push_back("These values cannot be run; mend them and go through the pages again:");
    for (const ParameterProblem& problem : problems) {
      for (std::string& line : WrapAtWords("  " + problem.message, kReasonWidth, 4))
        page.notices.push_back(std::move(line));
    }
  }
}

}  // namespace micropinch
