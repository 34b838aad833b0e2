#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace micropinch {

// A measured discharge current against time, as an oscilloscope or a digitizer exports
// it: two columns, time and current, in the model's units once read (s and A).
//
// A scope's record is read the same way: its value column may hold volts (V or mV, from a
// current monitor, a Rogowski coil or a B-dot probe), which studies/scope_record turns
// into a current; `volts` says so, and the record's preamble keys and its layout are
// kept for the summary.
struct CurrentTrace {
  std::vector<double> times;     // s, strictly increasing
  std::vector<double> currents;  // A; V when `volts`
  std::vector<int> lines;        // the file's line number of each point, from 1
  bool volts = false;            // the value column is a voltage (V)

  // What the reading found or assumed, for the summary and the report.
  std::vector<std::pair<std::string, std::string>> preamble;  // the scope's keys and values
  int timeColumn = 1, valueColumn = 2;                        // from 1
  bool twoBlocks = false;     // a key,value preamble in columns 1 to 3 beside the data
  bool decimalComma = false;  // the numbers were written 0,5
  size_t movedPoints = 0;     // --sort: points that stood after a later time
  size_t mergedPoints = 0;    // --sort: points merged into the one before at an equal time
};

// The units of a trace's two columns, as factors to s and A (or V).
struct TraceUnits {
  double time = 0;     // s per unit of the time column; 0 while not known
  double current = 0;  // A (V when `volts`) per unit of the value column; 0 while not known
  bool volts = false;  // the value column's unit is V or mV
};

// A time unit "s", "ms", "us" (also "µs" and "μs") or "ns", and a current unit "A",
// "mA", "kA" or "MA", as factors to s and A; 0 for any other text.
double TimeUnitFactor(std::string_view unit);
double CurrentUnitFactor(std::string_view unit);
// "V" or "mV" as a factor to V; 0 for any other text.
double VoltUnitFactor(std::string_view unit);

// Reads "TIME,CURRENT" as --trace-units gives it ("us,kA", "s,V"). False with *error naming
// what is wrong.
bool ParseTraceUnits(std::string_view text, TraceUnits* units, std::string* error);

// The fewest points a trace may have.
inline constexpr size_t kMinTracePoints = 10;
// The most points a trace may have. Every model run of a fit takes the model's current at
// each point of the window (about 10 ns a point on top of the run's own 60 to 120 us),
// and a fit keeps some 200 bytes a point (the trace, the window's copy, the residuals,
// the Jacobian of up to kMaxFreeParameters columns) and 8 more a thread: a million
// points cost about 250 MB and 10 ms a model run, so that a fit's 3,000 runs take half
// a minute of one core (8 s on 15 busy cores). A scope's longer record is thinned
// (every k-th line) or cut to the part to fit first.
inline constexpr size_t kMaxTracePoints = 1000000;
// The largest magnitudes of a trace's times (s) and currents (A) once in the model's
// units: far beyond any discharge (the model runs for microseconds; the largest
// pulsed-power machines drive some 3e7 A), and small enough that the fit's sums of
// squares of a million misses stay finite.
inline constexpr double kTraceTimeLimit = 1e3;      // s
inline constexpr double kTraceCurrentLimit = 1e12;  // A
// The reader polls TraceReadOptions::interrupted once every this many lines.
inline constexpr int kTracePollLines = 4096;

// How the numbers of a trace write their decimals.
enum class DecimalMark {
  kAuto,   // a comma within a field of a line separated by ';' or tabs is a decimal comma
  kPoint,  // --decimal-point: '.' only; ',' and ';' separate fields
  kComma,  // --decimal-comma: ',' is the decimal mark; ';', tabs and blanks separate
};

// How a trace is read, besides its text.
struct TraceReadOptions {
  // --trace-units: when its factors are set, they take the place of the header's units.
  TraceUnits units;
  // --columns T,I: the time's and the value's column, each a number from 1 or a name of
  // the header's fields; empty: two columns, or the two-block layout of a scope's export.
  std::string columns;
  DecimalMark decimals = DecimalMark::kAuto;
  // --sort: the points are sorted by time and those at an equal time averaged, instead
  // of a time that does not increase being refused.
  bool sort = false;
  // Polled every kTracePollLines lines (and after every block of a file read): true ends
  // the reading with TraceRead::kInterrupted. Empty: never.
  std::function<bool()> interrupted;
};

enum class TraceRead {
  kRead,         // *trace holds the trace
  kRefused,      // *error holds one line, "scope.csv:14: ..."
  kInterrupted,  // TraceReadOptions::interrupted said so; nothing else is set
};

// Reads a trace from the text of a file called `name` (the name is only for the
// messages). The format:
//  - one point a line, time then current, separated by a comma, a semicolon, tabs or
//    blanks (blanks around a comma or semicolon are part of the separator), each field
//    perhaps in double quotes; a line with a semicolon is separated by semicolons only,
//    and a comma inside its fields is a decimal comma (so is one between digits in a line
//    separated by tabs), as options.decimals says;
//  - options.columns picks two of more columns; without it, a line of five fields or more
//    whose third is empty and whose fourth and fifth are numbers is the two-block layout
//    of a scope's export (key, value, empty, time, value), the data in columns 4 and 5
//    and the keys a preamble;
//  - a preamble line of a key and a value ("Vertical Units,V", "Probe Attenuation,10")
//    is kept in CurrentTrace::preamble when its key names units, a probe, a scale, an
//    offset or a source; "Vertical Units" (or "Units", "Y Units") and "Horizontal Units"
//    (or "X Units") give the columns' units when no header names them; lines end in LF or CR LF, or
//    in CR alone when the first line end of the text is a CR that no LF follows; a UTF-8 byte order
//    mark at the start is skipped;
//  - empty lines and lines whose first non-blank character is '#' are skipped anywhere;
//  - lines before the first point that are not two numbers are a preamble, skipped;
//  - the units come from the header, the last preamble line (a leading '#' taken off)
//    whose two fields each end in a unit: "time_us,current_kA", "t (ns); I [kA]",
//    "Time/s  Current/A" or the bare units "us kA"; the value's unit may be V or mV
//    (CurrentTrace::volts). `options.units`, when its factors
//    are set, takes the place of the header's units.
// Refused, with one line in *error, "scope.csv:14: ..." (the file, the line number and
// what is wrong): a line in the data that is not two numbers (it says how many fields it
// has, and when a comma stands between digits, that a decimal comma is not read); a
// number that is not finite or out of the range of a double (too large, or so small
// that it underflows); a time or a current that, once in s and A, lies beyond
// kTraceTimeLimit or kTraceCurrentLimit, or underflows (is not 0 and below the smallest
// normal double); a time that does not increase, in the file's unit or once in s
// (unless options.sort); more
// than kMaxTracePoints points; fewer than kMinTracePoints points (when there are none,
// the first line of the preamble that starts with a number is named with the reason it
// is not a point); units that neither the header nor `options.units` name.
TraceRead ParseTrace(std::string_view text, std::string_view name, const TraceReadOptions& options,
                     CurrentTrace* trace, std::string* error);

// Reads the file `path` with ParseTrace, block by block (a refusal ends the reading at
// its line); kRefused with *error also when it cannot be read.
TraceRead ReadTraceFile(const std::string& path, const TraceReadOptions& options,
                        CurrentTrace* trace, std::string* error);

// Why a time (s) or a current (A), in the model's units, cannot be a point of a trace
// ("is 2e+13 A, beyond the 1e+12 A ...", "underflows ..."); empty when it can be.
std::string TraceTimeProblem(double seconds);
std::string TraceCurrentProblem(double amperes);

// The trace as a file that ParseTrace reads: the note's lines as '#' comments, the
// header "time_us,current_A", and one line per point, each number the shortest decimal
// that reads back as the same double (the time in us).
std::string FormatTrace(const CurrentTrace& trace, const std::vector<std::string>& note);

}  // namespace micropinch
