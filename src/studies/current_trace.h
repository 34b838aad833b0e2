#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace micropinch {

// A measured discharge current against time, as an oscilloscope or a digitizer exports
// it: two columns, time and current, in the model's units once read (s and A).
struct CurrentTrace {
  std::vector<double> times;     // s, strictly increasing
  std::vector<double> currents;  // A
  std::vector<int> lines;        // the file's line number of each point, from 1
};

// The units of a trace's two columns, as factors to s and A.
struct TraceUnits {
  double time = 0;     // s per unit of the time column; 0 while not known
  double current = 0;  // A per unit of the current column; 0 while not known
};

// A time unit "s", "ms", "us" (also "µs" and "μs") or "ns", and a current unit "A",
// "mA", "kA" or "MA", as factors to s and A; 0 for any other text.
double TimeUnitFactor(std::string_view unit);
double CurrentUnitFactor(std::string_view unit);

// Reads "TIME,CURRENT" as --trace-units gives it ("us,kA"). False with *error naming
// what is wrong.
bool ParseTraceUnits(std::string_view text, TraceUnits* units, std::string* error);

// The fewest points a trace may have.
inline constexpr size_t kMinTracePoints = 10;

// Reads a trace from the text of a file called `name` (the name is only for the
// messages). The format:
//  - one point a line, time then current, separated by a comma, a semicolon, tabs or
//    blanks (blanks around a comma or semicolon are part of the separator), each field
//    perhaps in double quotes; CR LF line ends are taken as well;
//  - empty lines and lines whose first non-blank character is '#' are skipped anywhere;
//  - lines before the first point that are not two numbers are a preamble, skipped;
//  - the units come from the header, the last preamble line (a leading '#' taken off)
//    whose two fields each end in a unit: "time_us,current_kA", "t (ns); I [kA]",
//    "Time/s  Current/A" or the bare units "us kA". `given` (from --trace-units), when
//    its factors are set, takes the place of the header's units.
// False with one line in *error, "scope.csv:14: ..." (the file, the line number and what
// is wrong), for a line in the data that is not two finite numbers, a time that does not
// increase, fewer than kMinTracePoints points, or units that neither the header nor
// `given` name.
bool ParseTrace(std::string_view text, std::string_view name, const TraceUnits& given,
                CurrentTrace* trace, std::string* error);

// Reads the file `path` with ParseTrace; false with *error also when it cannot be read,
// and then *errorNumber (when not null) holds the system's error number (else 0).
bool ReadTraceFile(const std::string& path, const TraceUnits& given, CurrentTrace* trace,
                   std::string* error, int* errorNumber = nullptr);

// The trace as a file that ParseTrace reads: the note's lines as '#' comments, the
// header "time_us,current_A", and one line per point, each number the shortest decimal
// that reads back as the same double (the time in us).
std::string FormatTrace(const CurrentTrace& trace, const std::vector<std::string>& note);

}  // namespace micropinch
