/*
 * Runs a fit over several --trace arguments, or over each alone, and writes the table, report and
 * figure together or not at all. FitShots does the work: it refuses option combinations that make
 * no sense, merges the shared names into the free ones, loads and prepares each shot, then fits
 * the shots one by one or jointly. File contents are only staged along the way and renamed into
 * place at the end, so a refusal or interruption before that leaves the outputs unwritten.
 * RunFitShots wraps it for the terminal and turns the ShotsRun into messages and an exit code.
 */
#include "app/fit_shots_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "app/exit_codes.h"
#include "app/output_names.h"
#include "figures/draw_figure.h"
#include "figures/shots_figure.h"
#include "host/file_replace.h"
#include "host/standard_streams.h"
#include "model/classic_format.h"
#include "params/parameter_items.h"
#include "params/parameter_overrides.h"
#include "studies/current_fit.h"
#include "studies/shot_set.h"
#include "studies/shots_report.h"

namespace micropinch {

namespace {

// The text before the first '='. Without one, find gives npos and the whole text is the name, so
// "L" and "L=50:200" both give "L", while "=2" gives an empty name.
std::string NameOf(const std::string& setting) {
  return setting.substr(0, setting.find('='));
}

}  // namespace

void SplitShotTrace(const std::string& text, ShotTrace* shot) {
  *shot = ShotTrace{};
  // The last ':' is the one that counts, so that a path may hold others: "a:b.csv:P=2" gives the
  // path "a:b.csv" and the override "P=2".
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    shot->path = text;
    return;
  }
  const std::string tail = text.substr(colon + 1);
  // A ':' at the end is dropped alone and whatever stands before it is not examined, so
  // "run:P=2.csv:" gives the path "run:P=2.csv".
  if (tail.empty()) {
    shot->path = text.substr(0, colon);
    return;
  }
  std::vector<std::string> items;
  // The loop ends only after the piece that has no comma behind it, so a trailing comma leaves an
  // empty last item: "P=2," gives "P=2" and "". The check below then takes the whole argument as a
  // path.
  for (size_t from = 0;;) {
    const size_t comma = tail.find(',', from);
    items.push_back(
        tail.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // One item that is not NAME=VALUE makes the whole argument a path. The items are still in a
  // local list here, so shot->overrides stays empty in that case.
  for (const std::string& item : items) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos || equals == 0) {
      shot->path = text;
      return;
    }
  }
  shot->path = text.substr(0, colon);
  shot->overrides = std::move(items);
}

// The first problem found is the one reported, so the order of the checks decides the message when
// several apply.
std::string ShotsCommandLineProblem(const FitCommandLine& cl) {
  const bool several = cl.traces.size() > 1;
  if (several && cl.shared.empty() && !cl.each)
    return "--trace is given twice: several shots need --shared NAME (a free parameter common "
           "to them) or --each (each shot fitted alone)";
  if (cl.each && !cl.shared.empty())
    return "--shared does not go with --each, which fits each shot alone";
  if (!cl.shared.empty() && !several)
    return "--shared needs several --trace: one shot has no other to share a parameter with";
  // An empty --shared argument still makes the list non-empty and so passes the checks above; it
  // is caught here by its missing name.
  for (const std::string& s : cl.shared)
    if (NameOf(s).empty()) return "--shared needs a NAME[=LO:HI] of a parameter";
  if (!cl.tablePath.empty() && !cl.each && !several)
    return "--table needs --each or several --trace: it is a table of shots";
  // One trace without --each is the ordinary single fit, which may have all the outputs refused
  // below. Past this point there are several shots, or --each, or both refused already when they
  // clash over --shared.
  if (!several && !cl.each) return "";
  const std::string what = cl.each ? "--each" : "several shots";
  if (!cl.outputPath.empty())
    return "--output writes one fitted setup; with " + what +
           " the table (--table) and the report hold every shot's values";
  if (cl.each && !cl.plotPath.empty())
    return "--plot draws one fit, or shots fitted together; with --each fit the shot alone to "
           "draw it";
  if (cl.show) return "--show shows one fit; with " + what + " fit the shot alone to show it";
  if (cl.each && !cl.reportPath.empty())
    return "--report is the report of one fit or of shots fitted together; --each writes its "
           "table (--table FILE.csv, else standard output)";
  if (!cl.each && cl.profile)
    return "--profile goes with a single fit (or --each): the shots fitted together have no "
           "profile intervals";
  return "";
}

// Items are appended as they pass, so after a refusal *overrides may already hold the earlier
// ones; the caller has to drop the list then.
bool ShotTraceOverrides(const FitCommandLine& cl, const std::string& text,
                        std::vector<std::string>* overrides, std::string* error) {
  ShotTrace shot;
  SplitShotTrace(text, &shot);
  const std::string where = "--trace " + text + ": ";
  if (shot.path.empty()) {
    *error = where + "no file name before the overrides";
    return false;
  }
  for (const std::string& o : shot.overrides) {
    const std::string name = NameOf(o);
    // Only names are compared, so --shared L=50:200 refuses a shot's L=90 even though 90 lies
    // within the bounds.
    for (const std::string& s : cl.shared) {
      if (NameOf(s) != name) continue;
      *error =
          where + name + " is --shared, one value for every shot; a shot cannot have " + "its own";
      return false;
    }
    // Gain and offset are looked up before the setup's own parameters and have their value checked
    // here. The gain is recognised by being the first entry of kComparisonParameters, so
    // reordering that table would move the above-zero rule to another parameter.
    if (const ComparisonParameter* c = FindComparisonParameter(name)) {
      double value = 0;
      const bool isGain = c == &kComparisonParameters[0];
      // SplitShotTrace lets through only items with a '=', so find cannot fail here. For "gain=-1"
      // the parsed text is "-1", which is finite but not above 0 and is refused.
      if (!ParseDecimal(std::string_view(o).substr(o.find('=') + 1), &value) ||
          !std::isfinite(value) || (isGain && !(value > 0))) {
        *error = where + o + ": give " + c->name + "=" +
                 (isGain ? "G, a number above 0" : "A, the offset in A");
        return false;
      }
    } else {
      // The setting is tried on a fresh set of parameters that is then thrown away, so it is
      // judged by itself and not against the setup or the shot's other overrides.
      PinchParameters scratch;
      std::string problem;
      if (!ApplyOverrides({o}, scratch, &problem)) {
        // "--set P=x: ...": the setting and its problem, named by the shot's argument.
        *error = where + problem.substr(std::string("--set ").size());
        return false;
      }
    }
    overrides->push_back(o);
  }
  return true;
}

bool SharedFree(const FitCommandLine& cl, std::vector<std::string>* free,
                std::vector<std::string>* sharedNames, std::string* error) {
  *free = cl.free;
  sharedNames->clear();
  for (const std::string& text : cl.shared) {
    const std::string name = NameOf(text);
    // The name decides, not the text: "L" followed by "L=1:2" counts as given twice.
    if (std::find(sharedNames->begin(), sharedNames->end(), name) != sharedNames->end()) {
      *error = "--shared " + name + " is given twice";
      return false;
    }
    const bool bounds = text.find('=') != std::string::npos;
    auto given = std::find_if(free->begin(), free->end(),
                              [&](const std::string& f) { return NameOf(f) == name; });
    // A name that is not free yet is added with its bounds, if any. One that is already free keeps
    // its place and takes the bounds of --shared: --free L P with --shared L=50:200 gives
    // L=50:200, P. Without bounds in --shared, those of --free stand.
    if (given == free->end()) {
      free->push_back(text);
    } else if (bounds) {
      if (given->find('=') != std::string::npos) {
        *error = "--shared " + text + ": the bounds of " + name + " are given by --free " + *given +
                 " already; give them once";
        return false;
      }
      *given = text;
    }
    // One name is added for each entry of cl.shared, in the same order; FitShots relies on this
    // when it uses one index for both lists.
    sharedNames->push_back(name);
  }
  return true;
}

ShotsRun FitShots(const FitCommandLine& cl, const std::function<bool()>& interrupted,
                  const std::function<void(const std::string&)>& status,
                  const std::function<bool()>& beforeRenames) {
  ShotsRun run;
  // Returns a copy of the run as it stands, so what was recorded before the refusal, such as the
  // setup's warnings or its error number, reaches the caller.
  auto refuse = [&run](const std::string& why) {
    run.code = kExitRefused;
    run.error = why;
    return run;
  };
  // The code stays 0 here, so a caller must look at interrupted before it looks at code.
  auto stop = [&run] {
    run.interrupted = true;
    return run;
  };
  // Checked here as well as by the parser, because a FitCommandLine can also be filled in without
  // it.
  if (const std::string problem = ShotsCommandLineProblem(cl); !problem.empty())
    return refuse(problem);
  std::vector<std::string> free, sharedNames;
  std::string error;
  if (!SharedFree(cl, &free, &sharedNames, &error)) return refuse(error);
  // A shared name must be the shift, the gain or offset, or an item of the setup. The first three
  // are not setup items, so they are added to the end of the message.
  for (size_t k = 0; k < sharedNames.size(); ++k) {
    const std::string& name = sharedNames[k];
    std::string problem;
    if (name != kShiftName && !FindComparisonParameter(name) && !FindItemByName(name, &problem))
      return refuse("--shared " + cl.shared[k] + ": " + problem + " shift gain offset");
  }
  const size_t count = cl.traces.size();
  std::vector<ShotTrace> shots(count);
  for (size_t s = 0; s < count; ++s) SplitShotTrace(cl.traces[s], &shots[s]);
  {
    // Names are compared before any reading or fitting, so an output cannot replace the setup or a
    // trace that the run still has to read.
    std::vector<NamedFile> inputs = {{cl.setupPath, "the setup " + cl.setupPath}};
    for (const ShotTrace& shot : shots) inputs.push_back({shot.path, "the trace " + shot.path});
    const std::string clash = NameClash({{cl.reportPath, "--report " + cl.reportPath},
                                         {cl.tablePath, "--table " + cl.tablePath},
                                         {cl.plotPath, "--plot " + cl.plotPath}},
                                        inputs);
    if (!clash.empty()) return refuse("fit: " + clash + ": each output needs a file of its own");
  }
  if (!cl.plotPath.empty())
    if (const std::string problem = FigureNameProblem("--plot", cl.plotPath); !problem.empty())
      return refuse(problem);
  {
    // The setup is loaded once without any shot's overrides, so that its warnings are recorded
    // once and a problem of the file itself is not blamed on a shot. The parameters read here are
    // not used further.
    PinchParameters common;
    const SetupLoad load = LoadSetup(cl.setupPath, SetupOverrides(cl), common);
    run.setupWarnings = load.warnings;
    if (!load.ok) {
      run.errorNumber = load.errorNumber;
      return refuse(load.error);
    }
  }

  // Every shot read and prepared before any is fitted: a shot that cannot be used stops
  // the command before the work.
  std::vector<CurrentTrace> traces(count);
  // Sized once and never grown: the joint fit and the figure keep pointers to elements of traces.
  std::vector<FitOptions> options(count);
  std::vector<ShotInputs> inputs(count);
  for (size_t s = 0; s < count; ++s) {
    // A command line for this shot alone, so that the single fit's own functions can read and
    // prepare it. The shared list is cleared because its names are already in free.
    FitCommandLine one = cl;
    one.traces = {cl.traces[s]};
    one.tracePath = shots[s].path;
    one.free = free;
    one.shared.clear();
    // The shot's overrides go behind those already in one.overrides, which come from --set.
    if (!ShotTraceOverrides(cl, cl.traces[s], &one.overrides, &error)) return refuse(error);
    PinchParameters setup;
    const SetupLoad load = LoadSetup(cl.setupPath, SetupOverrides(one), setup);
    if (!load.ok) return refuse("--trace " + cl.traces[s] + ": " + load.error);
    RecordInfo record;
    const TraceRead read = ReadFitRecord(one, interrupted, &traces[s], &record, &error);
    if (read == TraceRead::kInterrupted) return stop();
    if (read == TraceRead::kRefused) {
      run.failedTrace = shots[s].path;
      return refuse(error);
    }
    if (!PrepareFit(one, setup, traces[s], &options[s], &inputs[s].fit, &error))
      return refuse(shots[s].path + ": " + error);
    TakeRecord(std::move(record), &options[s], &inputs[s].fit);
    options[s].interrupted = interrupted;
    // Only the shot's own overrides are kept for the report and summary, not the merged list in
    // one.overrides.
    inputs[s].overrides = shots[s].overrides;
  }

  auto warn = [&run](const std::string& path, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) run.warnings.push_back(path + ": " + line);
  };
  FileReplacements files;
  std::string reason;
  std::vector<std::string> failures;
  if (cl.each) {
    // One after another, each on every thread: each row is the single fit of its shot.
    std::vector<FitResult> results(count);
    // Each row points into results, which must therefore keep its size until ShotsTableCsv has
    // read the rows.
    std::vector<ShotRow> rows(count);
    for (size_t s = 0; s < count; ++s) {
      // The callback refers to the loop's own s, so it is valid only during this turn of the loop.
      // For s = 1 of three shots the line starts "fit: shot 2 of 3".
      options[s].progress = [&](const FitProgress& p) {
        if (!status) return;
        status("fit: shot " + std::to_string(s + 1) + " of " + std::to_string(count) + " (" +
               shots[s].path + "), " + std::to_string(p.modelRuns) + " model runs, " +
               std::to_string(p.startsDone) + "/" + std::to_string(p.starts) + " starts");
      };
      results[s] = FitCurrentTrace(traces[s], options[s]);
      // The flag is asked again in case a signal came just as the fit ended. Interruption is
      // tested before the error so that a stopped fit is not reported as refused.
      if (results[s].interrupted || interrupted()) return stop();
      if (!results[s].error.empty()) return refuse(shots[s].path + ": " + results[s].error);
      std::vector<std::string> lines = FitWarnings(results[s]);
      for (const std::string& line : RecordWarnings(inputs[s].fit, results[s]))
        lines.push_back(line);
      rows[s] = {shots[s].path, shots[s].overrides, &results[s], lines.size()};
      warn(shots[s].path, lines);
      run.rows.push_back(results[s]);
    }
    run.table = ShotsTableCsv(rows);
    // Without --table the table itself becomes the summary, which RunFitShots sends to standard
    // output.
    if (!cl.tablePath.empty()) {
      if (!files.Stage(cl.tablePath, run.table, &reason))
        failures.push_back("cannot write the table " + cl.tablePath + ": " + reason);
      run.summary =
          "fitted " + std::to_string(count) + " shots, each alone, into " + cl.tablePath + "\n";
    } else {
      run.summary = run.table;
    }
  } else {
    ShotSetOptions set;
    for (size_t s = 0; s < count; ++s) {
      ShotSetShot shot;
      shot.name = shots[s].path;
      shot.trace = &traces[s];
      // These copies carry the interruption check but no progress callback; progress is reported
      // for the set as a whole.
      shot.options = options[s];
      set.shots.push_back(std::move(shot));
    }
    set.shared = sharedNames;
    set.jobs = options.front().jobs;
    set.interrupted = interrupted;
    set.progress = [&](const ShotSetProgress& p) {
      if (!status) return;
      status("fit: " + std::to_string(p.shotsDone) + " of " + std::to_string(p.shots) +
             " shots fitted alone" + (p.joint ? ", the joint descent" : "") + ", " +
             std::to_string(p.modelRuns) + " model runs");
    };
    const ShotSetResult result = FitShotSet(set);
    // As with --each, interruption comes before the error.
    if (result.interrupted || interrupted()) return stop();
    if (!result.error.empty()) return refuse(result.error);
    for (size_t s = 0; s < count; ++s) {
      warn(shots[s].path, FitWarnings(result.shots[s].joint));
      run.rows.push_back(result.shots[s].joint);
    }
    run.report = ShotsReportJson(cl.setupPath, cl.overrides, inputs, result);
    // The report is built even without --report, because callers can read it from the run. A
    // staging failure is noted and the work goes on, so that every file that cannot be written is
    // named.
    if (!cl.reportPath.empty() && !files.Stage(cl.reportPath, run.report, &reason))
      failures.push_back("cannot write the report " + cl.reportPath + ": " + reason);
    std::vector<ShotRow> rows;
    for (size_t s = 0; s < count; ++s)
      rows.push_back({shots[s].path, shots[s].overrides, &result.shots[s].joint,
                      FitWarnings(result.shots[s].joint).size()});
    run.table = ShotsTableCsv(rows);
    if (!cl.tablePath.empty() && !files.Stage(cl.tablePath, run.table, &reason))
      failures.push_back("cannot write the table " + cl.tablePath + ": " + reason);
    if (!cl.plotPath.empty()) {
      std::vector<const CurrentTrace*> drawn;
      std::vector<std::string> names;
      for (size_t s = 0; s < count; ++s) {
        drawn.push_back(&traces[s]);
        names.push_back(shots[s].path);
      }
      std::string figure;
      // Staging is tried only if the figure could be drawn.
      if (!FigureBytes(ShotsFigure(drawn, names, result), cl.plotPath, &figure, &reason) ||
          !files.Stage(cl.plotPath, std::move(figure), &reason))
        failures.push_back("cannot write the figure " + cl.plotPath + ": " + reason);
    }
    run.summary = ShotsSummaryText(inputs, result);
  }
  // All or none, as the single fit's outputs.
  if (failures.empty()) {
    // The last point at which the run can stop with nothing written: the contents are staged but
    // no file has been renamed.
    if (beforeRenames && beforeRenames()) return stop();
    std::vector<std::pair<std::string, std::string>> failed;
    // Renames can fail too; those failures join the list and so change the exit code below.
    files.Commit(&failed);
    for (const auto& [path, why] : failed) failures.push_back("cannot write " + path + ": " + why);
  } else {
    files.Discard();
  }
  run.failures = failures;
  run.code = failures.empty() ? kExitDone : kExitNotWritten;
  // A table that was not written is not said to be.
  if (!failures.empty() && cl.each && !cl.tablePath.empty()) run.summary.clear();
  return run;
}

int RunFitShots(const FitCommandLine& cl, InterruptSignals& signals, std::FILE* out,
                std::FILE* errors) {
  // Progress lines are for a person at a terminal; when standard error is redirected they would
  // only clutter the messages.
  const bool showProgress = StandardErrorIsTerminal();
  const ShotsRun run = FitShots(
      cl, [] { return InterruptSignals::Received() != 0; },
      [showProgress](const std::string& line) {
        if (showProgress) ShowStatusLine(line);
      },
      [&signals] {
        // A signal received by now stops the run before the renames; otherwise Settle is called
        // just ahead of them.
        if (InterruptSignals::Received() != 0) return true;
        signals.Settle();
        return false;
      });
  // Ends the status line before anything else is printed, so that messages do not land on it.
  if (showProgress) EndStatusLine();
  // Printed ahead of the other outcomes, so they appear for a refused or interrupted run too.
  for (const std::string& warning : run.setupWarnings)
    std::fprintf(errors, "micropinch: %s\n", warning.c_str());
  if (run.interrupted) {
    std::fprintf(errors, "micropinch: fit interrupted; nothing written\n");
    // The shell's convention for a program ended by a signal: SIGINT is 2 and gives 130, SIGTERM
    // is 15 and gives 143.
    return 128 + InterruptSignals::Received();
  }
  if (!run.error.empty()) {
    std::fprintf(errors, "micropinch: %s\n", run.error.c_str());
    return run.code;
  }
  std::fputs(run.summary.c_str(), out);
  // Flushed so that the summary comes before the warnings when both streams go to the same
  // terminal.
  std::fflush(out);
  for (const std::string& line : run.warnings)
    std::fprintf(errors, "micropinch: %s\n", line.c_str());
  for (const std::string& line : run.failures)
    std::fprintf(errors, "micropinch: %s\n", line.c_str());
  return run.code;
}

}  // namespace micropinch
