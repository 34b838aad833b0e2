/*
 * Carries out the fit command: it turns the words of the command line into options, fits the
 * model's current to a measured trace and writes the results, or writes a synthetic trace instead.
 * RunFitCommand parses first, then hands several traces or --each to RunFitShots and the rest to
 * RunSingleFit, which checks the names, loads the setup, reads and converts the trace, searches,
 * derives quantities and writes. Values such as --window, --shift, --sigma and --pinch stay text
 * in FitCommandLine until PrepareFit or WriteSynthetic gives them a meaning. A refusal travels up
 * as false (or TraceRead::kRefused) with a message in an error string, and becomes an exit code at
 * the top. PrepareFit must come before TakeRecord, and the files are staged before any of them
 * takes its name.
 */
#include "app/fit_command.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "app/fit_shots_command.h"
#include "app/output_names.h"
#include "console/number_format.h"
#include "figures/draw_figure.h"
#include "figures/fit_figure.h"
#include "graphics/picture_key_source.h"
#include "graphics/presenter_choice.h"
#include "host/default_jobs.h"
#include "host/file_replace.h"
#include "host/interrupt_signals.h"
#include "host/program_exit.h"
#include "host/standard_streams.h"
#include "inference/derived_report.h"
#include "model/classic_format.h"
#include "params/defaults_file.h"
#include "params/parameter_items.h"
#include "params/parameter_overrides.h"
#include "plotlib/framebuffer_plot.h"
#include "studies/current_fit.h"
#include "studies/current_trace.h"
#include "studies/fit_picture.h"
#include "studies/fit_report.h"
#include "studies/synthetic_trace.h"

namespace micropinch {

namespace {

// The largest count that --starts takes; 100001 is refused while the command line is parsed,
// before the setup or the trace is read.
constexpr int kMaxStarts = 100000;

// The text must be a number from its first to its last character: from_chars takes no leading
// blank or plus sign and stops at the first character it cannot use, so "12x" leaves end short of
// the text and fails. A number too large for Int fails through ec. One that fits Int but lies
// outside low..high has already been stored in *value, so a caller must not use the value after
// false.
template <typename Int>
bool WholeNumber(const std::string& text, Int low, Int high, Int* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && *value >= low && *value <= high;
}

// FROM:TO in us, either end may be empty for an open end.
bool ParseWindow(const std::string& text, double* from, double* to, std::string* error) {
  // Both ends start out infinite, so an end left out needs no further handling: "1.5:" gives 1.5
  // to +infinity, and ":" the whole axis.
  const size_t colon = text.find(':');
  *from = -std::numeric_limits<double>::infinity();
  *to = std::numeric_limits<double>::infinity();
  // Without a colon substr(0, npos) is the whole text, which does no harm because the test below
  // refuses that case before it parses anything. Both views point into text, so nothing is copied.
  const std::string_view a = std::string_view(text).substr(0, colon);
  const std::string_view b =
      colon == std::string::npos ? std::string_view() : std::string_view(text).substr(colon + 1);
  // The negated comparison refuses equal ends as well as reversed ones, and would refuse a NaN
  // too, since a comparison with NaN is false. After a refusal *from and *to may hold parsed
  // values that must not be used.
  if (colon == std::string::npos || (!a.empty() && !ParseDecimal(a, from)) ||
      (!b.empty() && !ParseDecimal(b, to)) || !(*from < *to)) {
    *error = "--window " + text + ": give FROM:TO in us, FROM below TO (an end may be left out)";
    return false;
  }
  return true;
}

// A number for a message, to six digits.
std::string Number(double v) {
  return ClassicText("%.6g", v);
}

// The seconds are rounded before the branch is chosen, so 59.6 becomes 60 and reads "about 1 min
// 00 s left", not "about 60 s left"; 125.4 gives "about 2 min 05 s left".
std::string TimeLeft(double seconds) {
  char text[48];
  const long s = std::lround(seconds);
  if (s < 60) {
    std::snprintf(text, sizeof text, "about %ld s left", s);
  } else {
    std::snprintf(text, sizeof text, "about %ld min %02ld s left", s / 60, s % 60);
  }
  return text;
}

// The keys of the terminal while the picture window waits: none but Ctrl-C, which
// ends the wait as a key would.
class InterruptKeys : public KeySource {
 public:
  bool KeyReady() override { return InterruptSignals::Received() != 0; }
  std::optional<PcKey> WaitKey() override { return std::nullopt; }
};

// --show: the picture in the picture window, chosen as the result plots choose it,
// until a key is pressed in it, it is closed or Ctrl-C comes. Without a window (no
// display, or none that opens) nothing is drawn and *note says why.
bool ShowInWindow(const FitResult& result, std::string* note) {
  // A false return leaves the reason in *note, and the caller prints it as a message without
  // changing the exit code: a missing window does not undo a fit whose files are already written.
  PresenterOptions options;
  options.windowAllowed = true;
  options.displayAvailable = DisplayAvailable(&options.displayProblem);
  PresenterChoice choice = ChoosePresenter(options);
  if (!choice.presenter->TakesKeys() && !choice.message.empty()) {
    // A window presents only once graphics is open; the files' presenter means none.
    const std::string why = options.displayProblem.empty()
                                ? "no display, or SDL2 could not open one"
                                : options.displayProblem;
    *note =
        "--show: there is no picture window here (" + why + "); --plot FILE.png writes the picture";
    return false;
  }
  // The device gets a bare pointer to the presenter that choice owns. Locals are destroyed in
  // reverse order, so choice must stay declared above picture and keys for the presenter to
  // outlive them.
  FramebufferPlot picture;
  picture.device.SetPresenter(choice.presenter.get());
  InterruptKeys terminal;
  // The callback given to keys writes here by reference, so this string has to be declared before
  // keys. It is looked at after the window's work is over; a later error replaces an earlier one.
  std::string shown;
  PictureKeySource keys(terminal, picture.device, *choice.presenter,
                        [&shown](const std::string& error) { shown = error; });
  // A ProgramExit thrown while the picture is opened, drawn or shown is turned into a note here.
  // If it went on up, it would leave RunSingleFit before its last steps and lose the exit code
  // already decided.
  try {
    if (!picture.Open("")) {
      *note = "--show: the graphics device could not be opened";
      return false;
    }
    DrawFitPicture(picture.plot, result);
    // Blocks until the wait ends; the key itself is dropped, since it makes no difference which
    // one ended it.
    keys.WaitKey();
    picture.plot.CloseGraphics();
  } catch (const ProgramExit& e) {
    *note = std::string("--show: ") + e.what();
    return false;
  }
  picture.handlers.RunAll();
  if (!shown.empty()) {
    *note = "--show: " + shown;
    return false;
  }
  return true;
}

// Writes the synthetic trace of --synthetic-trace.
int WriteSynthetic(const FitCommandLine& cl, const PinchParameters& setup, std::FILE* errors) {
  // Options that the command line leaves out keep the defaults of SyntheticTraceOptions. The
  // numbers are checked and the trace is computed before the one output file is touched, so each
  // refusal leaves whatever stood under that name as it was.
  SyntheticTraceOptions o;
  o.points = static_cast<size_t>(cl.points);
  o.seed = cl.seed;
  o.shortCircuit = cl.shortCircuit;
  std::string error;
  if (!cl.shift.empty() && !ParseDecimal(cl.shift, &o.shiftUs)) {
    std::fprintf(errors, "micropinch: --shift %s is not a number (us)\n", cl.shift.c_str());
    return kExitRefused;
  }
  // Parsed without a test for empty text, unlike --shift, so cl.noise has to hold a number even
  // when the option is not given. It is a share: 0.02 means 2 % of the peak current.
  if (!ParseDecimal(cl.noise, &o.noise) || o.noise < 0) {
    std::fprintf(errors, "micropinch: --noise %s: give a share of the peak current, 0 or more\n",
                 cl.noise.c_str());
    return kExitRefused;
  }
  if (!cl.window.empty()) {
    double from, to;
    if (!ParseWindow(cl.window, &from, &to, &error)) {
      std::fprintf(errors, "micropinch: %s\n", error.c_str());
      return kExitRefused;
    }
    // An open end comes back infinite and leaves the default of the options in place: "2:" sets
    // fromUs to 2 and does not touch toUs.
    if (std::isfinite(from)) o.fromUs = from;
    if (std::isfinite(to)) o.toUs = to;
  }
  CurrentTrace trace;
  if (!MakeSyntheticTrace(setup, o, &trace, &error)) {
    std::fprintf(errors, "micropinch: %s\n", error.c_str());
    return kExitRefused;
  }
  // The --set options are repeated in the trace's header in their given order, beside the setup,
  // the point count, the shift, the noise and the seed, so a reader of the trace can see how to
  // make it again.
  std::string settings;
  for (const std::string& s : cl.overrides) settings += " --set " + s;
  char shift[32], noise[32];
  FormatClassic(shift, sizeof shift, "%g", o.shiftUs);
  // The share becomes a percentage for the header: 0.02 is written as "2". With %g a number stays
  // far below the 32 characters of the buffer.
  FormatClassic(noise, sizeof noise, "%g", o.noise * 100);
  const std::vector<std::string> note = {
      "SYNTHETIC trace, not a measurement: made by micropinch " MICROPINCH_VERSION,
      "from the setup " + cl.setupPath + settings + ",",
      std::string(o.shortCircuit ? "the short circuit's current (the bank alone, no plasma) at "
                                 : "the model's current at ") +
          std::to_string(o.points) + " times, the model's time zero at " + shift +
          " us of this trace,",
      std::string("Gaussian noise of ") + noise + " % of the peak current, seed " +
          std::to_string(o.seed) + "."};
  // The last look for a signal before the file is replaced. The exit code follows the shell's
  // custom of 128 plus the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives
  // 143.
  if (InterruptSignals::Received() != 0) {
    std::fprintf(errors, "micropinch: interrupted; nothing written\n");
    return 128 + InterruptSignals::Received();
  }
  if (!ReplaceFileContents(cl.syntheticPath, FormatTrace(trace, note), &error)) {
    std::fprintf(errors, "micropinch: cannot write the trace %s: %s\n", cl.syntheticPath.c_str(),
                 error.c_str());
    return kExitNotWritten;
  }
  return kExitDone;
}

}  // namespace

// Reads the words from left to right and stops at the first error, since the loop tests cl.error,
// so the message concerns the earliest mistake. How options go together is checked after the loop,
// when their order no longer matters. Nothing is read from disk for the setup or the trace here;
// the caller must look at cl.error before it uses another field.
FitCommandLine ParseFitCommandLine(const std::vector<std::string>& args) {
  FitCommandLine cl;
  std::vector<std::string> given;  // the options that take one value, given once
  bool setupGiven = false;
  for (size_t i = 0; i < args.size() && cl.error.empty(); ++i) {
    // A reference to the option's own element: it still names the option after value() has moved i
    // on to the next word, and the messages below rely on that.
    const std::string& a = args[i];
    // Moves i past the value, so the loop does not take it for an option. The next word is taken
    // whatever it looks like, which is what lets "--shift -0.5" pass a negative number.
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) {
        cl.error = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    // A value that may be given once and not empty (`what` it must be): a second one
    // would silently take the place of the first.
    auto once = [&](std::string* into, const char* what) {
      if (std::find(given.begin(), given.end(), a) != given.end()) {
        cl.error = a + " is given twice";
        return false;
      }
      // The option's name is noted here, not its value, so repeating an option with the same value
      // is refused as well.
      given.push_back(a);
      if (!value(into)) return false;
      if (into->empty()) {
        cl.error = a + " needs " + what;
        return false;
      }
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--trace") {
      // May be given many times, one for each shot, so it does not go through once(). An empty
      // name is still pushed, but the error set just before ends the parsing.
      if (value(&v)) {
        if (v.empty()) cl.error = "--trace needs a file name";
        cl.traces.push_back(v);
      }
    } else if (a == "--shared") {
      if (value(&v)) cl.shared.push_back(v);
    } else if (a == "--each") {
      cl.each = true;
    } else if (a == "--table") {
      once(&cl.tablePath, "a file name");
    } else if (a == "--trace-units") {
      once(&cl.traceUnits, "TIME,CURRENT");
    } else if (a == "--trace-kind") {
      // The word is compared only when once() has succeeded; otherwise its message about a missing
      // or repeated value would be overwritten by this one.
      if (once(&cl.traceKind, "current or didt") && cl.traceKind != "current" &&
          cl.traceKind != "didt")
        cl.error = "--trace-kind needs current or didt, not " + cl.traceKind;
    } else if (a == "--calibration") {
      once(&cl.calibration, "a factor with its unit (25mV/kA)");
    } else if (a == "--baseline") {
      once(&cl.baseline, "FROM:TO in us or auto");
    } else if (a == "--columns") {
      once(&cl.columns, "T,I, two column numbers or names");
    } else if (a == "--decimal-comma") {
      // This option and --decimal-point set the same field without once(), so the later of the two
      // holds.
      cl.decimals = DecimalMark::kComma;
    } else if (a == "--decimal-point") {
      cl.decimals = DecimalMark::kPoint;
    } else if (a == "--sort") {
      cl.sort = true;
    } else if (a == "--free") {
      if (value(&v)) cl.free.push_back(v);
    } else if (a == "--set") {
      if (value(&v)) cl.overrides.push_back(v);
    } else if (a == "--window") {
      once(&cl.window, "FROM:TO in us");
    } else if (a == "--shift") {
      once(&cl.shift, "a number (us)");
    } else if (a == "--output") {
      once(&cl.outputPath, "a file name");
    } else if (a == "--report") {
      once(&cl.reportPath, "a file name");
    } else if (a == "--plot") {
      once(&cl.plotPath, "a file name");
    } else if (a == "--show") {
      cl.show = true;
    } else if (a == "--short-circuit") {
      cl.shortCircuit = true;
    } else if (a == "--pinch") {
      value(&cl.pinch);
    } else if (a == "--sigma") {
      value(&cl.sigma);
    } else if (a == "--profile") {
      cl.profile = true;
    } else if (a == "--synthetic-trace") {
      once(&cl.syntheticPath, "a file name");
    } else if (a == "--noise") {
      once(&cl.noise, "a share of the peak current");
    } else if (a == "--jobs") {
      // The least number is 1 because PrepareFit takes a cl.jobs of 0 or less to mean that --jobs
      // was not given.
      if (once(&v, "a number") && !WholeNumber(v, 1, kMaxJobs, &cl.jobs))
        cl.error =
            "--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) + ", not " + v;
    } else if (a == "--starts") {
      if (once(&v, "a number") && !WholeNumber(v, 1, kMaxStarts, &cl.starts))
        cl.error =
            "--starts needs a whole number from 1 to " + std::to_string(kMaxStarts) + ", not " + v;
    } else if (a == "--points") {
      // WholeNumber deduces a single Int from both bounds and the target, and cl.points is an int,
      // hence the casts of the two limits.
      if (once(&v, "a number") && !WholeNumber(v, static_cast<int>(kMinTracePoints),
                                               static_cast<int>(kMaxTracePoints), &cl.points))
        cl.error = "--points needs a whole number from " + std::to_string(kMinTracePoints) +
                   " to " + std::to_string(kMaxTracePoints) + ", not " + v;
    } else if (a == "--draws") {
      // Here 0 is a valid value, unlike for --jobs and --starts: it asks for no draws at all.
      if (once(&v, "a number") && !WholeNumber(v, 0, kMaxDraws, &cl.draws))
        cl.error =
            "--draws needs a whole number from 0 to " + std::to_string(kMaxDraws) + ", not " + v;
    } else if (a == "--plot-derived") {
      // Two values: the names, then the figure's file.
      if (once(&v, "NAME,NAME") && value(&cl.plotDerivedPath)) {
        // The text is cut at the first comma. "a" gives the names "a" and "", and the empty one
        // brings the message to give two names; "a,b,c" gives "a" and "b,c", and the latter is
        // looked up as one name.
        const size_t comma = v.find(',');
        cl.plotDerived = {v.substr(0, comma),
                          comma == std::string::npos ? "" : v.substr(comma + 1)};
        for (const std::string& name : cl.plotDerived) {
          // Keeps the message about the first name that fails when the second would fail too.
          if (!cl.error.empty()) break;
          if (!FindDerivedColumn(name))
            cl.error = "--plot-derived " + v + ": " +
                       (name.empty() ? std::string("give two names, NAME,NAME")
                                     : "no derived quantity " + name) +
                       "; the quantities are " + DerivedColumnNames();
        }
        if (cl.error.empty() && cl.plotDerived[0] == cl.plotDerived[1])
          cl.error = "--plot-derived " + v + ": give two different quantities";
        // The figure's name came through value(), which lets an empty one pass, so the test that
        // once() makes for other options is made here.
        if (cl.error.empty() && cl.plotDerivedPath.empty())
          cl.error = "--plot-derived " + v + " needs a file name after the names";
      }
    } else if (a == "--seed") {
      // The type is named because the literal 0 is an int and UINT64_MAX is not, so deduction
      // would fail. For an unsigned type from_chars takes no minus sign, so -1 is refused rather
      // than wrapped to a huge seed. The bounds are the type's own, so only text that is no number
      // or overflows 64 bits fails.
      if (once(&v, "a number") && !WholeNumber<uint64_t>(v, 0, UINT64_MAX, &cl.seed))
        cl.error = "--seed needs a whole number, not " + v;
    } else if (a.size() > 1 && a[0] == '-') {
      // Asking for more than one character keeps a[0] from being read on an empty word, and lets a
      // lone "-" go on to be taken as the setup's name. Values that begin with '-' do not get
      // here, as value() has already skipped them.
      cl.error = "fit: unknown option " + a;
    } else if (cl.setupPath.empty() && !setupGiven) {
      cl.setupPath = a;
      setupGiven = true;
      if (a.empty()) cl.error = "fit: the setup needs a file name";
    } else {
      cl.error = "fit: unexpected argument " + a;
    }
  }
  // Filled in before the early return, so setupPath holds a name in the result whether or not
  // there was an error.
  if (cl.setupPath.empty()) cl.setupPath = kDefaultsFileName;
  // With --help the checks below are left out: "fit --help" has no --trace and would otherwise be
  // refused instead of answered.
  if (!cl.error.empty() || cl.help) return cl;
  // tracePath is the first trace's bare path, without the NAME=VALUE items that may follow it. The
  // clash test, the reading of a single trace and the figures' captions use this field, not the
  // text in cl.traces.
  if (!cl.traces.empty()) {
    ShotTrace first;
    SplitShotTrace(cl.traces.front(), &first);
    cl.tracePath = first.path;
  }
  // Asked before the checks of this function, so its message comes first when both would object.
  if (const std::string problem = ShotsCommandLineProblem(cl); !problem.empty()) {
    cl.error = problem;
    return cl;
  }
  // The fields hold no record of whether an option was given, so several are compared with their
  // default or with empty. The sizes of the two override lists differ when a --set names gain or
  // offset: these belong to the comparison with a measured record, and a synthetic trace has none.
  if (!cl.syntheticPath.empty()) {
    if (!cl.traces.empty() || !cl.free.empty() || !cl.outputPath.empty() ||
        !cl.reportPath.empty() || !cl.plotPath.empty() || cl.show || !cl.pinch.empty() ||
        !cl.sigma.empty() || cl.profile || !cl.calibration.empty() || !cl.baseline.empty() ||
        !cl.columns.empty() || cl.sort || cl.traceKind != "current" ||
        cl.decimals != DecimalMark::kAuto || SetupOverrides(cl).size() != cl.overrides.size() ||
        cl.draws != kDefaultDraws || !cl.plotDerived.empty())
      cl.error =
          "fit --synthetic-trace takes only a setup, --set, --points, --noise, --seed, "
          "--shift, --window and --short-circuit";
  } else if (cl.traces.empty()) {
    // The chain reports one problem, the most basic first: a command without --trace and --free is
    // told about the trace, and about --free on the next attempt.
    cl.error = "fit needs --trace FILE";
  } else if (cl.free.empty() && cl.shared.empty()) {
    cl.error = "fit needs at least one --free NAME[=LO:HI]";
  } else if (!cl.plotDerived.empty() && cl.shortCircuit) {
    cl.error = "--plot-derived: a short-circuit shot has no plasma to derive quantities of";
  } else if (!cl.plotDerived.empty() && cl.draws == 0) {
    // The scatter figure shows the drawn parameter sets themselves, so --draws 0 would leave it
    // without points.
    cl.error = "--plot-derived draws the draws: give --draws N above 0 (default " +
               std::to_string(kDefaultDraws) + ")";
  }
  return cl;
}

// Goes to the normal output for --help and after the message for a command line that is refused.
// Numbers in it, such as 2000 draws or 1000000 points, are typed into the text and not built from
// kDefaultDraws or kMaxTracePoints, so a change of those constants has to be repeated here.
std::string FitUsageText() {
  return "Usage: micropinch fit [SETUP] --trace FILE --free NAME[=LO:HI]... [--set NAME=VALUE]...\n"
         "                      [--trace-units TIME,CURRENT] [--window FROM:TO] [--shift US]\n"
         "                      [--trace-kind current|didt] [--calibration FACTOR]\n"
         "                      [--baseline FROM:TO|auto] [--columns T,I] [--sort]\n"
         "                      [--decimal-comma|--decimal-point]\n"
         "                      [--output FITTED.pz] [--report FILE.json] [--plot FIGURE]\n"
         "                      [--jobs N] [--starts N] [--short-circuit]\n"
         "                      [--pinch auto|US] [--sigma A] [--profile]\n"
         "                      [--draws N] [--seed N] [--plot-derived NAME,NAME FIGURE]\n"
         "       micropinch fit [SETUP] --trace FILE[:NAME=VALUE,...] --trace ... --free ...\n"
         "                      --shared NAME[=LO:HI]... [--report FILE.json] [--table FILE.csv]\n"
         "       micropinch fit [SETUP] --each --trace FILE[:NAME=VALUE,...]... --free ...\n"
         "                      [--table FILE.csv]\n"
         "       micropinch fit [SETUP] --synthetic-trace FILE [--set NAME=VALUE]...\n"
         "                      [--points N] [--noise SHARE] [--seed N] [--shift US] [--window "
         "FROM:TO]\n"
         "                      [--short-circuit]\n"
         "\n"
         "Fits parameters of the setup (default setup41.pz) to a measured current trace.\n"
         "\n"
         "  --trace FILE      two columns, time and current (comma, semicolon, tab or blank\n"
         "                    between them); '#' lines and a preamble are skipped; the header\n"
         "                    names the units (time_us,current_kA)\n"
         "  --trace-units TIME,CURRENT  the columns' units when no header names them (us,kA):\n"
         "                    s, ms, us, ns and A, mA, kA, MA, or V, mV for a scope's record\n"
         "  --calibration FACTOR  what turns a record's volts into the current: 25mV/kA,\n"
         "                    V/A, A/V, kA/V; for dI/dt V per A/s: 5e-12Vs/A, nH, A/s/V\n"
         "  --trace-kind didt the record is dI/dt (a coil without integrator, a B-dot\n"
         "                    probe): integrated to a current after its baseline is taken off\n"
         "  --baseline FROM:TO|auto  subtract the mean of this stretch (us; auto: before\n"
         "                    the signal rises out of the noise); its scatter is the noise\n"
         "  --columns T,I     the time's and the current's column, numbers from 1 or header\n"
         "                    names (a scope's two-block CSV is found without it)\n"
         "  --decimal-comma   numbers written 0,5 (';', tabs or blanks between fields);\n"
         "                    --decimal-point: '.' only, ',' and ';' separate\n"
         "  --sort            sort the points by time, averaging those at an equal time\n"
         "  --free NAME[=LO:HI]  a free parameter by its menu name, in the menu's unit, or\n"
         "                    shift (us, the trace time of the model's time zero); default\n"
         "                    bounds half to twice the start, shift a quarter of the trace's\n"
         "                    span to either side, R0 0 to 50 mOhm; gain (the calibration's\n"
         "                    error, 0.8 to 1.25) and offset (A): the model is compared\n"
         "                    with gain x measured - offset\n"
         "  --set NAME=VALUE  set a parameter after the setup is read; R0=MOHM the bank's\n"
         "                    resistance outside the column (no record of the setup file);\n"
         "                    gain=G, offset=A fix the comparison (default 1 and 0)\n"
         "  --window FROM:TO  fit only the trace's points from FROM to TO us (an end may be\n"
         "                    left out); default the whole trace\n"
         "  --shift US        the start of the shift (default 0); without --free shift,\n"
         "                    the fixed shift\n"
         "  --output FILE     the fitted setup, in the format of setup41.pz\n"
         "  --report FILE     the JSON report: values, uncertainties, RMS, peaks, model runs\n"
         "  --plot FIGURE     the figure of the fit, PNG, SVG or PDF by the name's\n"
         "                    extension: the record, the window, the fitted current, the\n"
         "                    dip and the model's stop, the residual, the fitted values\n"
         "  --show            show the measured and the fitted current on the program's\n"
         "                    picture screen (with a display) until a key is pressed in it\n"
         "  --jobs N          threads (default: SLURM_CPUS_PER_TASK in a Slurm job, else\n"
         "                    every usable core); the result is the same\n"
         "  --starts N        least-squares descents: the start and the best N-1 of the\n"
         "                    points spread over the bounds (default: until two of at most\n"
         "                    12 reach the best minimum)\n"
         "  --short-circuit   a short-circuit shot (electrodes shorted, no plasma): fit the\n"
         "                    bank's damped sine of C, U, L and R0 instead of model runs,\n"
         "                    e.g. --free L --free R0; L is the whole circuit's\n"
         "  --pinch auto|US   the pinch's time as one more residual: the fitted run's least\n"
         "                    radius against the measured dip (auto) or US on the trace's\n"
         "                    axis; the window then ends there unless --window says\n"
         "  --sigma A         the noise of one point when it is known (else the residuals'):\n"
         "                    the uncertainties rest on it and the reduced chi-square shows\n"
         "  --profile         profile-likelihood intervals (68 %) for every free parameter,\n"
         "                    not only where the linear uncertainty does not tell\n"
         "  --draws N         parameter sets drawn from the fit's uncertainty (default 2000;\n"
         "                    0 none): the plasma's quantities (the scan's columns and the\n"
         "                    energy balance's terms at the stop) with\n"
         "                    68 % and 95 % intervals in the summary and the report, the\n"
         "                    model's current as a band in the figure; --seed N (1) seeds them\n"
         "  --plot-derived NAME,NAME FIGURE  the draws of two quantities against each other\n"
         "                    (e.g. min_radius_cm,max_Te_eV), PNG, SVG or PDF\n"
         "Several shots (a --trace for each; FILE:P=2.5,U=28 sets the shot's own values\n"
         "after --set; the last ':' followed by NAME=VALUE items splits, a ':' at the end\n"
         "ends a path that holds one):\n"
         "  --shared NAME[=LO:HI]  a free parameter common to every shot (it implies --free\n"
         "                    NAME); every other free parameter, the shift too, is each\n"
         "                    shot's own. Each shot is fitted alone first, then all together,\n"
         "                    each shot's residuals over its own noise of one point;\n"
         "                    --report, --table and --plot (a panel a shot) take them all\n"
         "  --each            fit each shot alone, one after another, into one table\n"
         "  --table FILE.csv  the table of shots (one row a shot: values, sigmas, RMS,\n"
         "                    stop, warnings); with --each standard output when not given\n"
         "  --synthetic-trace FILE  write the model's current as a trace, labelled synthetic,\n"
         "                    with --points N (500, at most 1000000), --noise SHARE of the\n"
         "                    peak (0), --seed N (1), --shift US (0) and --window\n"
         "                    (default: from t0 to just before the run's end)\n"
         "\n"
         "Exit codes: 0 done; 2 a command line, setup, trace or bound it refuses;\n"
         "3 an output could not be written (then none is); 130 ended with Ctrl-C, 143 by\n"
         "SIGTERM (nothing written). The outputs are written all or none.\n";
}

// Builds the status line from plain numbers alone, with no clock and no output of its own. Parts
// that have no value yet are left out.
std::string FitProgressText(uint64_t runs, int startsDone, int starts, double bestRms,
                            double elapsedSeconds) {
  std::string text = "fit: " + std::to_string(runs) + " model runs, " + std::to_string(startsDone) +
                     "/" + std::to_string(starts) + " starts";
  // As long as bestRms is infinite or NaN there is no best value to show, and the line goes
  // without it.
  if (std::isfinite(bestRms)) {
    char rms[48];
    FormatClassic(rms, sizeof rms, ", best RMS %.4g A", bestRms);
    text += rms;
  }
  // The time left assumes that the remaining starts take as long on average as those done: 3 of 12
  // starts after 30 s give 30 * 9 / 3 = 90 s, "about 1 min 30 s left". Asking for at least one
  // finished start also avoids a division by zero.
  if (startsDone > 0 && startsDone < starts) {
    text += ", " + TimeLeft(elapsedSeconds * (starts - startsDone) / startsDone);
  }
  return text;
}

// Each path goes with the words that name it in the message. The setup's path has its default by
// now, so an --output onto the default setup file is compared too when no SETUP was given.
// RunSingleFit calls this before it reads anything, while the inputs are still untouched.
std::string FitFileClash(const FitCommandLine& cl) {
  const std::vector<NamedFile> outputs = {
      {cl.outputPath, "--output " + cl.outputPath},
      {cl.reportPath, "--report " + cl.reportPath},
      {cl.plotPath, "--plot " + cl.plotPath},
      {cl.plotDerivedPath, "--plot-derived " + cl.plotDerivedPath},
      {cl.syntheticPath, "--synthetic-trace " + cl.syntheticPath},
  };
  const std::vector<NamedFile> inputs = {
      {cl.setupPath, "the setup " + cl.setupPath},
      {cl.tracePath, "the trace " + cl.tracePath},
  };
  const std::string clash = NameClash(outputs, inputs);
  return clash.empty() ? clash : "fit: " + clash + ": each output needs a file of its own";
}

// Resets *conversion first, so what the options leave out has the defaults of RecordOptions. After
// false it may be half filled and must not be used.
bool FitRecordOptions(const FitCommandLine& cl, RecordOptions* conversion, std::string* error) {
  *conversion = RecordOptions{};
  // Has to be set before the calibration is parsed, because ParseCalibration is told the kind: a
  // factor for dI/dt has other units than one for a current. Any word but "didt" counts as a
  // current; the parser has let through just the two.
  conversion->kind = cl.traceKind == "didt" ? TraceKind::kDerivative : TraceKind::kCurrent;
  if (!cl.calibration.empty()) {
    if (!ParseCalibration(cl.calibration, conversion->kind, &conversion->calibration, error))
      return false;
    conversion->calibrated = true;
  }
  // Without --baseline there is nothing left that can fail, and the result is true.
  return cl.baseline.empty() || ParseBaseline(cl.baseline, &conversion->baseline, error);
}

bool ConvertFitRecord(CurrentTrace raw, const RecordOptions& conversion, const std::string& name,
                      CurrentTrace* trace, RecordInfo* record, std::string* error) {
  // A record that needs no conversion is moved on instead of copied, which is why raw is taken by
  // value. It has to be described before the move, since afterwards its points are gone.
  if (PlainRecord(raw, conversion)) {
    *record = DescribeRecord(raw, conversion);
    *trace = std::move(raw);
    return true;
  }
  // The name is put before the message so that the user can tell which trace was refused.
  if (!ConvertRecord(raw, conversion, trace, record, error)) {
    *error = name + ": " + *error;
    return false;
  }
  return true;
}

// Reads the trace of cl.tracePath and converts it to a current. The result has three values
// because an interrupted reading is no refusal: the caller ends it with the signal's exit code and
// not with kExitRefused.
TraceRead ReadFitRecord(const FitCommandLine& cl, const std::function<bool()>& interrupted,
                        CurrentTrace* trace, RecordInfo* record, std::string* error) {
  TraceReadOptions options;
  options.interrupted = interrupted;
  options.columns = cl.columns;
  options.decimals = cl.decimals;
  options.sort = cl.sort;
  // The units, the calibration and the baseline are parsed before the file is opened, so a slip in
  // an option is reported without waiting for a long trace to be read.
  if (!cl.traceUnits.empty() && !ParseTraceUnits(cl.traceUnits, &options.units, error))
    return TraceRead::kRefused;
  RecordOptions conversion;
  if (!FitRecordOptions(cl, &conversion, error)) return TraceRead::kRefused;
  CurrentTrace raw;
  const TraceRead read = ReadTraceFile(cl.tracePath, options, &raw, error);
  if (read != TraceRead::kRead) return read;
  return ConvertFitRecord(std::move(raw), conversion, cl.tracePath, trace, record, error)
             ? TraceRead::kRead
             : TraceRead::kRefused;
}

// Passes the noise found in the record's baseline on to the fit and then stores the record. The
// record is moved in the last step because the lines before it still read its fields.
void TakeRecord(RecordInfo record, FitOptions* options, FitInputs* inputs) {
  // The noise of a dI/dt record is not in amperes, so it goes into fields of its own and not into
  // pointNoise. The baseline's mean was taken off the record, and the uncertainty of that mean
  // shrinks with the root of its points: a noise of 4 over 100 points gives 4 / 10 = 0.4.
  if (record.kind == TraceKind::kDerivative && record.baseline && record.noise > 0) {
    options->derivativeNoise = record.noise;
    options->derivativeMeanSigma =
        record.noise / std::sqrt(static_cast<double>(record.baselinePoints));
  } else if (record.kind == TraceKind::kCurrent && record.baseline && record.noise > 0 &&
             options->pointNoise == 0) {
    // The baseline's scatter is the noise of one point, as --sigma would give it; a
    // --sigma given holds.
    options->pointNoise = record.noise;
    options->pointNoiseSource = "baseline";
  }
  inputs->record = std::move(record);
}

// Keeps the --set options that change the setup, in their order, and drops those that name gain or
// offset. Just the part before '=' is looked up; a text without '=' is looked up whole, so a bare
// "gain" is dropped here and refused by PrepareFit.
std::vector<std::string> SetupOverrides(const FitCommandLine& cl) {
  std::vector<std::string> setup;
  for (const std::string& s : cl.overrides)
    if (!FindComparisonParameter(std::string_view(s).substr(0, s.find('=')))) setup.push_back(s);
  return setup;
}

// Turns the command line's text into FitOptions and FitInputs, checking it against the trace. The
// order matters: the window and the shift give the context, --set gain and offset add their start
// values, and only then can --free be parsed, since default bounds come from that context. Both
// structures are replaced as a whole, so nothing a caller puts in beforehand survives; after false
// they must not be used.
bool PrepareFit(const FitCommandLine& cl, const PinchParameters& setup, const CurrentTrace& trace,
                FitOptions* options, FitInputs* inputs, std::string* error) {
  *options = FitOptions{};
  options->setup = setup;
  if (!cl.window.empty() &&
      !ParseWindow(cl.window, &options->windowFrom, &options->windowTo, error))
    return false;
  // Stays 0 when --shift is absent. It serves both as the start value of a free shift and as the
  // fixed shift.
  double shiftStart = 0;
  if (!cl.shift.empty() && !ParseDecimal(cl.shift, &shiftStart)) {
    *error = "--shift " + cl.shift + " is not a number (us)";
    return false;
  }
  // The limit is in seconds and the option in microseconds, hence the factor of 1e6. The negated
  // form refuses a NaN as well.
  if (!(std::abs(shiftStart) <= kTraceTimeLimit * 1e6)) {
    *error = "--shift " + cl.shift + ": the shift lies beyond the " +
             Number(kTraceTimeLimit * 1e6) + " us that a trace's times may reach";
    return false;
  }
  // Without --free shift, the shift of --shift (or 0) is the fixed one.
  options->shiftUs = shiftStart;
  // The window's points, for the shift's default bounds: the trace's times increase, so
  // they are one run of them.
  const auto begin = std::partition_point(trace.times.begin(), trace.times.end(),
                                          [&](double t) { return t * 1e6 < options->windowFrom; });
  // Both ends of the window belong to it: with times of 0, 1, 2 and 3 us and a window of 1:2,
  // begin points to 1 and end to 3, which leaves two points. Times are in seconds and the window
  // in microseconds, hence the factor. An infinite end cuts nothing off.
  const auto end = std::partition_point(begin, trace.times.end(),
                                        [&](double t) { return !(t * 1e6 > options->windowTo); });
  const size_t inWindow = static_cast<size_t>(end - begin);
  // Checked only when a window was given, so that the message can blame --window and show the
  // range of the trace to choose from.
  if (!cl.window.empty() && inWindow < kMinTracePoints) {
    *error = "--window " + cl.window + ": the window holds " + std::to_string(inWindow) +
             (inWindow == 1 ? " point" : " points") + " of the trace, which runs from " +
             Number(trace.times.front() * 1e6) + " to " + Number(trace.times.back() * 1e6) +
             " us; a fit needs at least " + std::to_string(kMinTracePoints);
    return false;
  }
  // The distance from the first point in the window to the last, in us. end points one past the
  // last, so end - 1 may be read only when the window has points; none or one gives 0. With a span
  // of 4 us, a free shift's default bounds of a quarter to either side reach 1 us each way.
  const double span = inWindow > 1 ? *(end - 1) * 1e6 - *begin * 1e6 : 0;
  FreeContext context;
  context.shiftStart = shiftStart;
  context.traceSpan = span;
  // times and currents run in parallel, so the distance from the start of times is also the index
  // into currents. Points outside the window do not count, so a larger spike after its end has no
  // effect here.
  for (auto i = begin; i != end; ++i) {
    const double current = trace.currents[static_cast<size_t>(i - trace.times.begin())];
    context.largestCurrent = std::max(context.largestCurrent, std::abs(current));
  }
  // --set gain=G and offset=A: the comparison's, not the setup's.
  for (const std::string& s : cl.overrides) {
    // Overrides that name a setup parameter are passed over, as LoadSetup has had them. When gain
    // or offset is given more than once, the last one holds.
    const size_t equals = s.find('=');
    const ComparisonParameter* c = FindComparisonParameter(std::string_view(s).substr(0, equals));
    if (!c) continue;
    double value = 0;
    // The comparison is by address, so the first entry of kComparisonParameters must be the gain.
    // If the table were reordered, the rule "above 0" would fall on the wrong parameter and the
    // value would go into the wrong start.
    const bool isGain = c == &kComparisonParameters[0];
    if (equals == std::string::npos ||
        !ParseDecimal(std::string_view(s).substr(equals + 1), &value) || !std::isfinite(value) ||
        (isGain && !(value > 0))) {
      *error = "--set " + s + ": give " + c->name + "=" +
               (isGain ? "G, a number above 0 (the calibration's error, 1 for none)"
                       : "A, the offset in A (0 for none)");
      return false;
    }
    (isGain ? context.gainStart : context.offsetStart) = value;
  }
  // The start values also go into the options, where they serve as the fixed gain and offset when
  // neither is freed.
  options->gain = context.gainStart;
  options->offset = context.offsetStart;
  // The free parameters keep the order of the command line. The first one that cannot be parsed
  // ends the preparation with its own message.
  for (const std::string& text : cl.free) {
    FreeParameter f;
    if (!ParseFreeParameter(text, setup, context, &f, error)) return false;
    options->free.push_back(std::move(f));
  }
  options->starts = cl.starts;
  options->shortCircuit = cl.shortCircuit;
  options->profileAll = cl.profile;
  // Three cases: "auto" takes the dip measured in the trace, a number takes that time, and an
  // empty text leaves the pinch setting of FitOptions at its default. The time has to lie within
  // the same limit as the shift.
  if (cl.pinch == "auto") {
    options->pinch = PinchTiming::kMeasuredDip;
  } else if (!cl.pinch.empty()) {
    if (!ParseDecimal(cl.pinch, &options->pinchUs) ||
        !(std::abs(options->pinchUs) <= kTraceTimeLimit * 1e6)) {
      *error = "--pinch " + cl.pinch + ": give auto (the measured dip) or the pinch's time in us";
      return false;
    }
    options->pinch = PinchTiming::kGiven;
  }
  if (!cl.sigma.empty()) {
    // A noise of 0 has to be refused, because TakeRecord reads a pointNoise of 0 as "not given"
    // and would put the baseline's noise in its place. isfinite is there to refuse an infinite
    // value, which passes the test above 0.
    if (!ParseDecimal(cl.sigma, &options->pointNoise) || !(options->pointNoise > 0) ||
        !std::isfinite(options->pointNoise)) {
      *error = "--sigma " + cl.sigma + ": give the noise of one point in A, above 0";
      return false;
    }
    options->pointNoiseSource = "--sigma";
  }
  // Without --jobs: the CPUs Slurm gives the task, else the usable cores.
  options->jobs = cl.jobs > 0 ? cl.jobs : DefaultJobs(error);
  // A count from --jobs is at least 1, so 0 can come only from DefaultJobs, which has then put its
  // reason into *error; the hint is added to that text.
  if (options->jobs == 0) {
    *error += " (--jobs N sets the number of jobs)";
    return false;
  }

  *inputs = FitInputs{};
  // Filled once nothing can fail any more. The window's ends are infinite where they were left
  // open. The record is still missing and is added by TakeRecord.
  inputs->setupPath = cl.setupPath;
  inputs->overrides = cl.overrides;
  inputs->tracePath = cl.tracePath;
  inputs->tracePoints = trace.times.size();
  inputs->windowFromUs = options->windowFrom;
  inputs->windowToUs = options->windowTo;
  return true;
}

// Takes the jobs from options and not from cl, because cl.jobs may mean "not given" while
// PrepareFit has settled the number in options. The same interrupted function is passed on, so
// Ctrl-C ends the draws just as it ends the search.
DerivedResult DeriveFitQuantities(const FitCommandLine& cl, const FitOptions& options,
                                  const FitResult& result) {
  DerivedOptions o;
  o.draws = cl.draws;
  o.seed = cl.seed;
  o.jobs = options.jobs;
  o.interrupted = options.interrupted;
  return DeriveQuantities(result, o);
}

// Works in two steps: each output is made and staged, and only when all are ready does Commit give
// them their names. A failure while staging does not stop the later outputs from being tried, so a
// single run reports every one that failed. derived may be null; the report then goes without its
// extras.
FitFilesWritten WriteFitFiles(const FitCommandLine& cl, const FitInputs& inputs,
                              const CurrentTrace& trace, const FitResult& result,
                              const std::function<bool()>& stop, const DerivedResult* derived) {
  // The line that tells a file's failure, by the file's path.
  auto failure = [&cl](const std::string& path, const std::string& reason) {
    // Finds the wording by comparing paths, which works because FitFileClash has already refused
    // two outputs of the same name. Whatever is neither the setup nor the report is one of the two
    // figures.
    if (path == cl.outputPath) return "cannot write the fitted setup " + path + ": " + reason;
    if (path == cl.reportPath) return "cannot write the report " + path + ": " + reason;
    return "cannot write the figure " + path + ": " + reason;
  };
  FitFilesWritten written;
  FileReplacements files;
  std::string reason;
  if (!cl.outputPath.empty() &&
      !files.Stage(cl.outputPath, DefaultsFileBytes(result.fitted), &reason))
    written.failures.push_back(failure(cl.outputPath, reason));
  const FitReportExtras extras = derived ? DerivedReportExtras(*derived) : FitReportExtras{};
  if (!cl.reportPath.empty() &&
      !files.Stage(cl.reportPath, FitReportJson(inputs, result, extras), &reason))
    written.failures.push_back(failure(cl.reportPath, reason));
  if (!cl.plotPath.empty()) {
    std::string figure;
    // A record of dI/dt: its figure shows the derivatives as the report compares them.
    const Figure drawn = inputs.record.kind == TraceKind::kDerivative
                             ? FitFigure(trace, result, cl.tracePath, inputs.record,
                                         CompareDerivatives(inputs.record, result), derived)
                             : FitFigure(trace, result, cl.tracePath, derived);
    // If the figure cannot be made, Stage is not called, so reason belongs to the step that
    // failed.
    if (!FigureBytes(drawn, cl.plotPath, &figure, &reason) ||
        !files.Stage(cl.plotPath, std::move(figure), &reason))
      written.failures.push_back(failure(cl.plotPath, reason));
  }
  if (!cl.plotDerivedPath.empty()) {
    std::string figure;
    // The tests run from left to right, so a null derived is not dereferenced. Having no usable
    // draw counts as a failed output: it also keeps the setup, the report and the other figure
    // from being written, and the command ends with kExitNotWritten.
    if (!derived || !derived->computed || derived->counts.used == 0) {
      written.failures.push_back(failure(
          cl.plotDerivedPath, "no draw ran to the fitted run's stop, so there is nothing to draw"));
    } else if (!FigureBytes(DerivedScatterFigure(*derived, cl.plotDerived[0], cl.plotDerived[1],
                                                 cl.tracePath),
                            cl.plotDerivedPath, &figure, &reason) ||
               !files.Stage(cl.plotDerivedPath, std::move(figure), &reason)) {
      written.failures.push_back(failure(cl.plotDerivedPath, reason));
    }
  }
  if (!written.failures.empty()) return written;  // none is written
  // Asked once, when the outputs are staged and before the first rename, because the caller's
  // function may do more than answer: in RunSingleFit it can also settle the signals. An empty
  // function means that nothing can stop the files.
  if (stop && stop()) {
    written.stopped = true;
    return written;
  }
  std::vector<std::pair<std::string, std::string>> failed;
  // Commit names the paths that did not succeed, and these get the same wording as failures in
  // staging.
  files.Commit(&failed);
  for (const auto& [path, why] : failed) written.failures.push_back(failure(path, why));
  return written;
}

// The file of --output has no place for the extension items, such as R0, so a fitted value of one
// would be lost without a word. For each that is not 0 a line gives the --set to add when the
// fitted setup is run. The extra character of the buffer is for the terminating zero.
std::vector<std::string> FittedSetupNotes(const FitCommandLine& cl, const FitResult& result) {
  std::vector<std::string> notes;
  if (cl.outputPath.empty()) return notes;
  for (const ExtensionItem& extension : kExtensionItems) {
    const double value = ItemValue(result.fitted, extension.item);
    if (value == 0) continue;
    char number[kShortestMaxLength + 1];
    FormatShortest(number, sizeof number, value);
    notes.push_back(cl.outputPath + " holds no " + extension.item.name + " (" + extension.meaning +
                    "): give --set " + extension.item.name + "=" + number + " when it is run");
  }
  return notes;
}

namespace {
// Declared ahead because RunFitCommand calls it. The unnamed namespace opened again below is the
// same one, so the definition there belongs to this declaration.
int RunSingleFit(const FitCommandLine& cl, InterruptSignals& signals, std::FILE* out,
                 std::FILE* errors);
}  // namespace

int RunFitCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* errors) {
  // First of all, so that a SIGINT or SIGTERM that comes at once still ends the fit
  // before a file is touched.
  InterruptSignals signals;
  // An error is looked at before --help, so a command line that holds both is refused.
  const FitCommandLine cl = ParseFitCommandLine(arguments);
  auto refuse = [errors](const std::string& why) {
    std::fprintf(errors, "micropinch: %s\n", why.c_str());
    return kExitRefused;
  };
  if (!cl.error.empty()) {
    std::fprintf(errors, "micropinch: %s\n\n%s", cl.error.c_str(), FitUsageText().c_str());
    return kExitRefused;
  }
  if (cl.help) {
    std::fputs(FitUsageText().c_str(), out);
    return kExitDone;
  }
  // --each goes this way with a single trace too, so that it gets the table of shots and not the
  // single fit's output.
  if (cl.traces.size() > 1 || cl.each) return RunFitShots(cl, signals, out, errors);
  // A copy, because the trace's own NAME=VALUE items are added to its overrides. From then on
  // RunSingleFit treats them like further --set options, and its inputs and checks need no special
  // case for them.
  FitCommandLine single = cl;
  if (!cl.traces.empty()) {
    // One trace with overrides of its own: they come after --set.
    std::string problem;
    if (!ShotTraceOverrides(cl, cl.traces.front(), &single.overrides, &problem))
      return refuse(problem);
  }
  return RunSingleFit(single, signals, out, errors);
}

namespace {

// The fit of one trace.
int RunSingleFit(const FitCommandLine& cl, InterruptSignals& signals, std::FILE* out,
                 std::FILE* errors) {
  auto refuse = [errors](const std::string& why) {
    std::fprintf(errors, "micropinch: %s\n", why.c_str());
    return kExitRefused;
  };
  if (const std::string clash = FitFileClash(cl); !clash.empty()) return refuse(clash);
  // After the clashes, so that --plot over an input names the clash.
  if (!cl.plotPath.empty())
    if (const std::string problem = FigureNameProblem("--plot", cl.plotPath); !problem.empty())
      return refuse(problem);
  if (!cl.plotDerivedPath.empty())
    if (const std::string problem = FigureNameProblem("--plot-derived", cl.plotDerivedPath);
        !problem.empty())
      return refuse(problem);
  PinchParameters setup;
  // LoadSetup gets the overrides without gain and offset, which are no setup parameters;
  // PrepareFit picks those two out of cl.overrides later.
  const SetupLoad load = LoadSetup(cl.setupPath, SetupOverrides(cl), setup);
  // Printed before load.ok is tested, so the warnings are shown even when the setup is then
  // refused.
  for (const std::string& warning : load.warnings)
    std::fprintf(errors, "micropinch: %s\n", warning.c_str());
  if (!load.ok) return refuse(load.error);
  // Branches off here because a synthetic trace needs the loaded setup but has no record to read.
  if (!cl.syntheticPath.empty()) return WriteSynthetic(cl, setup, errors);

  // Ctrl-C ends the reading, the preparing and the search alike, with nothing written.
  const auto interrupted = [] { return InterruptSignals::Received() != 0; };
  auto stop = [errors] {
    std::fprintf(errors, "micropinch: fit interrupted; nothing written\n");
    return 128 + InterruptSignals::Received();
  };
  std::string error;
  CurrentTrace trace;
  RecordInfo record;
  const TraceRead read = ReadFitRecord(cl, interrupted, &trace, &record, &error);
  if (read == TraceRead::kInterrupted) return stop();
  if (read == TraceRead::kRefused) return refuse(error);
  FitOptions options;
  FitInputs inputs;
  if (!PrepareFit(cl, setup, trace, &options, &inputs, &error)) return refuse(error);
  // Must follow PrepareFit, which replaces options and inputs as a whole and would wipe the record
  // out. It also needs to see whether --sigma has set a noise already.
  TakeRecord(std::move(record), &options, &inputs);

  // Without a terminal no status line is written, so a log that collects the errors does not fill
  // up with progress.
  const bool showProgress = StandardErrorIsTerminal();
  const auto start = std::chrono::steady_clock::now();
  options.interrupted = interrupted;
  // The function holds references to locals of this one, such as start and showProgress, so
  // options must not be used after this function returns.
  options.progress = [&](const FitProgress& p) {
    if (!showProgress) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    ShowStatusLine(
        FitProgressText(p.modelRuns, p.startsDone, p.starts, p.bestRms, elapsed.count()));
  };
  const FitResult result = FitCurrentTrace(trace, options);
  // Ends the status line before any message is printed, so that messages start on a line of their
  // own.
  if (showProgress) EndStatusLine();
  // The signal is asked for again because one may arrive after the search has finished but before
  // this point. It is tested before result.error, so an interrupted run is not reported as a
  // refused one.
  if (result.interrupted || InterruptSignals::Received() != 0) return stop();
  if (!result.error.empty()) return refuse(result.error);
  const DerivedResult derived = DeriveFitQuantities(cl, options, result);
  if (derived.interrupted || InterruptSignals::Received() != 0) return stop();

  // The files all at once, or none: a signal that came while they were made ready stops
  // them all; once they take their names the fit finishes as if none had come. From the
  // decision on, signals are ignored (after the window of --show, which Ctrl-C ends), so
  // that not even a second one ends the program between the renames and its exit.
  const FitFilesWritten files = WriteFitFiles(
      cl, inputs, trace, result,
      [&] {
        if (InterruptSignals::Received() != 0) return true;
        if (!cl.show) signals.Settle();
        return false;
      },
      &derived);
  if (files.stopped) return stop();
  // The summary is printed even when an output failed, so the result of a long search is not lost
  // with it.
  std::fputs(FitSummaryText(inputs, result, DerivedReportExtras(derived)).c_str(), out);
  // Flushed before anything goes to errors, so that the summary stays ahead of the warnings when
  // both streams end up in the same place.
  std::fflush(out);
  for (const std::string& line : FitWarnings(result))
    std::fprintf(errors, "micropinch: %s\n", line.c_str());
  for (const std::string& line : RecordWarnings(inputs, result))
    std::fprintf(errors, "micropinch: %s\n", line.c_str());
  int code = kExitDone;
  // One failed output is enough to change the exit code, but the summary and the picture window
  // still follow.
  for (const std::string& line : files.failures) {
    std::fprintf(errors, "micropinch: %s\n", line.c_str());
    code = kExitNotWritten;
  }
  // The notes speak of what the fitted setup file holds, so they are left out when an output has
  // failed.
  if (files.failures.empty()) {
    for (const std::string& line : FittedSetupNotes(cl, result))
      std::fprintf(errors, "micropinch: %s\n", line.c_str());
  }
  // The window waits until a key, its closing or Ctrl-C, which ends it as a key would.
  std::string note;
  if (cl.show && !ShowInWindow(result, &note))
    std::fprintf(errors, "micropinch: %s\n", note.c_str());
  // With --show this comes only after the window has closed, since Ctrl-C had to keep working
  // there. Without it the signals were settled before the renames, unless a failed output ended
  // that step earlier.
  signals.Settle();
  return code;
}

}  // namespace

}  // namespace micropinch
