/*
 * Runs a question-and-answer session that edits the caller's plot limits in place. One constant
 * table of pair lines drives both the listing and the changes, so the value shown first is also
 * the one asked for first. Control goes from the listing to an offer to store, then loops through
 * an optional load, the plotted pairs and another offer to store. Console supplies the keys and
 * typed lines, and TextStream takes the output.
 */
#include "plots/range_dialogue.h"

#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "console/number_format.h"
#include "plots/scale_values_file.h"

namespace micropinch {

namespace {

// One line of the listing: the first label and value, the second label and value.
struct PairLine {
  // A pointer to member, so the constant table is bound to no object and works on whichever
  // PlotRanges is passed in.
  RangePair PlotRanges::*pair;
  // True where the upper limit is shown, and typed, before the lower one.
  bool upperFirst;
  std::string_view first, second;
};

// Significant digits, not decimals: 1234.5 with 2 digits is listed as 1.2E+0003.
constexpr int kTimeDigits = 15, kLimitDigits = 2;

// Kept out of kPlotted so that the change loop never asks for it; only a load can alter the time
// pair.
constexpr PairLine kTimeLine{&PlotRanges::time, true, "Max- time : ", "    Min- time : "};
// The thirteen plotted quantities, in the order of the listing and of the changes.
constexpr std::array<PairLine, 13> kPlotted{{
    {&PlotRanges::timedif, true, "Max- timedif : ", "    Min- timedif : "},
    {&PlotRanges::Radius, true, "Max- Radius  : ", "    Min- Radius  : "},
    {&PlotRanges::Te, false, "Min- Te      : ", "    Max- Te      : "},
    {&PlotRanges::Ne, false, "Min- Ne      : ", "    Max- Ne      : "},
    {&PlotRanges::Ni, false, "Min- Ni      : ", "    Max- Ni      : "},
    {&PlotRanges::Cur, false, "Min- Cur     : ", "    Max- Cur     : "},
    {&PlotRanges::Qtot, false, "Min- Qtot    : ", "    Max- Qtot    : "},
    {&PlotRanges::Qloss, false, "Min- Qloss   : ", "    Max- Qloss   : "},
    {&PlotRanges::Qin, false, "Min- Qmin    : ", "    Max- Qin     : "},
    {&PlotRanges::nedt, false, "Min- nedt    : ", "    Max- nedt    : "},
    {&PlotRanges::Ca, false, "Min- Ca      : ", "    Max- Ca      : "},
    {&PlotRanges::beta, false, "Min- beta    : ", "    Max- beta    : "},
    {&PlotRanges::tau, false, "Min- tau     : ", "    Max- tau     : "},
}};

// Returns a reference, so the same choice of limit serves for listing the value and for
// overwriting it.
double& FirstValue(PlotRanges& r, const PairLine& line) {
  RangePair& p = r.*line.pair;
  return line.upperFirst ? p.upper : p.lower;
}
double& SecondValue(PlotRanges& r, const PairLine& line) {
  RangePair& p = r.*line.pair;
  return line.upperFirst ? p.lower : p.upper;
}

void WritePairLine(TextStream& out, PlotRanges& r, const PairLine& line, int digits) {
  out.Write(line.first);
  WriteScientific(out, FirstValue(r, line), digits);
  out.Write(line.second);
  WriteScientific(out, SecondValue(r, line), digits);
  out.EndLine();
}

// A label as the user reads it in a message: "Max- Radius".
std::string_view LabelName(std::string_view label) {
  while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
  // The colon goes before the trailing blanks do, because a blank stands in front of it: "    Min-
  // Te      : " without its leading blanks becomes "Min- Te      " and then "Min- Te".
  const size_t colon = label.find(':');
  if (colon != std::string_view::npos) label = label.substr(0, colon);
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return label;
}

class Dialogue {
 public:
  Dialogue(Console& console, TextStream& out, PlotRanges& ranges)
      : console_(console), out_(out), r_(ranges) {}

  // Refusing the first question skips everything, changes included. After that the only way out is
  // to refuse the change question.
  void Run() {
    out_.EndLine();
    out_.Write("Want to see Min and Max Values for Pictures (Y/N) ? ");
    if (!YesKey()) return;
    out_.EndLine();
    WritePairLine(out_, r_, kTimeLine, kTimeDigits);
    out_.Write("Next is used for plotting");
    out_.EndLine();
    WritePairLine(out_, r_, kPlotted[0], kLimitDigits);
    WritePairLine(out_, r_, kPlotted[1], kLimitDigits);
    out_.EndLine();
    for (size_t i = 2; i < kPlotted.size(); ++i) WritePairLine(out_, r_, kPlotted[i], kLimitDigits);
    OfferStore();
    for (;;) {
      out_.EndLine();
      out_.Write("Want to change values (Y/N) ? : ");
      if (!YesKey()) return;
      out_.EndLine();
      out_.Write("Want to read fromm file (Y/N)");
      out_.EndLine();
      // Loading comes before the pairs, so they show the loaded values and can still be corrected
      // by hand. Refusing to load does not skip the pairs.
      if (YesKey()) Load();
      for (const PairLine& line : kPlotted) {
        WritePairLine(out_, r_, line, kLimitDigits);
        out_.Write("Want to change (Y) ? : ");
        out_.EndLine();
        if (YesKey()) {
          ReadLimit(FirstValue(r_, line), line.first);
          ReadLimit(SecondValue(r_, line), line.second);
        }
      }
      OfferStore();
    }
  }

 private:
  bool YesKey() {
    int k = console_.GetKey();
    // toupper is defined only for unsigned char values and EOF, and above 127 its result depends
    // on the locale, so other codes are compared as they are.
    if (k > 0 && k < 128) k = std::toupper(k);
    return k == 'Y';
  }

  void Tell(const std::string& line) {
    out_.Write(line);
    out_.EndLine();
  }

  void OfferStore() {
    out_.Write("Want to store (Y/N)");
    out_.EndLine();
    if (!YesKey()) return;
    out_.Write("Please enter filename : ");
    const std::string name = console_.ReadTextLine();
    std::string reason;
    if (!StoreScaleValues(name, r_, &reason))
      Tell("Cannot store the scale values in \"" + name + "\": " + reason + ".");
  }

  // A short file still counts as opened: the limits it did supply stay replaced. With 5 records,
  // both time limits, both timedif limits and the upper Radius limit are new.
  void Load() {
    out_.Write("Please enter filename : ");
    const std::string name = console_.ReadTextLine();
    const ScaleValuesLoad load = LoadScaleValues(name, r_);
    if (!load.opened) {
      Tell("Cannot read the scale values from \"" + name + "\": " + load.reason + ".");
    } else if (load.recordsRead < kScaleValueRecords) {
      Tell("\"" + name + "\" holds " + std::to_string(load.recordsRead) + " of the " +
           std::to_string(kScaleValueRecords) + " scale values; the others keep theirs.");
    }
  }

  // Each limit is judged alone, so a rejected first value does not stop the second from being read
  // and set.
  void ReadLimit(double& limit, std::string_view label) {
    const NumberEntry entry = console_.ReadNumberLine();
    const std::string name(LabelName(label));
    if (!entry.ok) {
      Tell("\"" + entry.word + "\" is not a number; " + name + " keeps its value.");
    } else if (!(entry.value > 0)) {
      Tell("A logarithmic axis needs a limit above zero; " + name + " keeps its value.");
    } else {
      limit = entry.value;
    }
  }

  Console& console_;
  TextStream& out_;
  PlotRanges& r_;
};

}  // namespace

void RunRangeDialogue(Console& console, TextStream& out, PlotRanges& ranges) {
  Dialogue(console, out, ranges).Run();
}

}  // namespace micropinch
