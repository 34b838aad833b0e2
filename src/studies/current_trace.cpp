#include "studies/current_trace.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "console/number_format.h"
#include "model/classic_format.h"

namespace micropinch {

namespace {

// A blank inside a line; the line end that is not the file's (a CR before an LF, an LF
// in a file of CR line ends) counts as one.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The fields of a line, into *into: a comma or a semicolon separates (with any blanks
// around it), else a run of blanks and tabs. An empty field between two commas stays a
// field; the double quotes around a field (as spreadsheets write them) are taken off.
void SplitFields(std::string_view line, std::vector<std::string_view>* into) {
  std::vector<std::string_view>& fields = *into;
  fields.clear();
  line = Trim(line);
  if (line.empty()) return;
  // (A loop of its own: find_first_of looks up the set for every character.)
  bool marked = false;
  for (char c : line) marked = marked || c == ',' || c == ';';
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    const bool end = i == line.size();
    const bool separator = !end && (marked ? (line[i] == ',' || line[i] == ';') : IsBlank(line[i]));
    if (!end && !separator) continue;
    std::string_view field = Trim(line.substr(start, i - start));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
      field = Trim(field.substr(1, field.size() - 2));
    if (marked || !field.empty()) fields.push_back(field);
    start = i + 1;
  }
}

enum class Number { kFine, kNotANumber, kNotFinite, kOverflow, kUnderflow };

bool Underflows(double v) {
  return v != 0 && std::abs(v) < std::numeric_limits<double>::min();
}

Number ReadNumber(std::string_view text, double* value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return Number::kNotANumber;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  if (ptr != end) return Number::kNotANumber;
  if (ec == std::errc::result_out_of_range) {
    // from_chars tells no overflow from underflow; the classic reader's value does.
    double v = 0;
    ReadClassicDouble(text.data(), end, &v);
    return std::abs(v) > 1 ? Number::kOverflow : Number::kUnderflow;
  }
  if (ec != std::errc()) return Number::kNotANumber;
  if (!std::isfinite(*value)) return Number::kNotFinite;
  return Underflows(*value) ? Number::kUnderflow : Number::kFine;
}

std::string Shortest(double v) {
  char text[kShortestMaxLength + 1];
  text[FormatShortest(text, sizeof text, v)] = '\0';
  return text;
}

std::string G(double v) {
  return ClassicText("%.6g", v);
}

// Why a value in the model's unit (`unit`, "s" or "A") cannot be a trace's: empty when
// it can be.
std::string ValueProblem(double v, double limit, const char* unit) {
  if (!std::isfinite(v)) return std::string("overflows once in ") + unit;
  if (std::abs(v) > limit)
    return "is " + G(v) + " " + unit + ", beyond the " + G(limit) + " " + unit +
           " that a trace may reach";
  if (Underflows(v))
    return "underflows once in " + std::string(unit) + ": " + G(v) + " " + unit +
           " is below the smallest normal double, " + G(std::numeric_limits<double>::min());
  return "";
}

// The unit a header field ends in: after the last '_' or '/', inside the last (...) or
// [...], or the whole field.
std::string_view FieldUnit(std::string_view field) {
  field = Trim(field);
  if (!field.empty() && (field.back() == ')' || field.back() == ']')) {
    const char open = field.back() == ')' ? '(' : '[';
    const size_t at = field.rfind(open);
    if (at != std::string_view::npos) return Trim(field.substr(at + 1, field.size() - at - 2));
  }
  const size_t at = field.find_last_of("_/");
  if (at != std::string_view::npos) return Trim(field.substr(at + 1));
  return field;
}

// The units a preamble line names, or factors of 0.
TraceUnits HeaderUnits(std::string_view line, std::vector<std::string_view>* fields) {
  line = Trim(line);
  while (!line.empty() && line.front() == '#') line.remove_prefix(1);
  SplitFields(line, fields);
  TraceUnits units;
  if (fields->size() != 2) return units;
  const double time = TimeUnitFactor(FieldUnit((*fields)[0]));
  const double current = CurrentUnitFactor(FieldUnit((*fields)[1]));
  if (time > 0 && current > 0) units = {time, current};
  return units;
}

// The text in double quotes, cut after 40 characters, a control character (but a tab)
// shown as '?'
// so that the message stays one line.
std::string Shown(std::string_view text) {
  constexpr size_t kLongest = 40;
  // Appended to, not a literal plus a string: GCC 12's optimiser draws a false
  // -Wrestrict from the insert at the front that the latter becomes.
  std::string shown(1, '"');
  for (char c : text.substr(0, kLongest))
    shown += (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7f' ? '?' : c;
  shown += text.size() > kLongest ? "...\"" : "\"";
  return shown;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A comma between two digits in a line that has another separator too (a semicolon, a
// tab or a blank between its fields): the decimal comma of a locale that writes 0,5.
bool HasDecimalComma(std::string_view line) {
  bool between = false;
  for (size_t i = 1; i + 1 < line.size(); ++i)
    between = between || (line[i] == ',' && IsDigit(line[i - 1]) && IsDigit(line[i + 1]));
  return between && line.find_first_of("; \t") != std::string_view::npos;
}

// How the fields of a line read: as a time and a current in the file's units when there
// are two.
struct LineNumbers {
  Number read[2] = {Number::kNotANumber, Number::kNotANumber};
  double values[2] = {0, 0};

  explicit LineNumbers(const std::vector<std::string_view>& fields) {
    if (fields.size() == 2)
      for (size_t i = 0; i < 2; ++i) read[i] = ReadNumber(fields[i], &values[i]);
  }
  // Two fields that each read as a number of some kind: the line is meant as a point,
  // and ends the preamble.
  bool MeantAsPoint() const {
    return read[0] != Number::kNotANumber && read[1] != Number::kNotANumber;
  }
};

// Why the fields of a line, read as `numbers`, are not a point; empty when they are.
std::string NotAPoint(std::string_view line, const std::vector<std::string_view>& fields,
                      const LineNumbers& numbers) {
  if (fields.size() != 2) {
    std::string why = std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                      "; the trace needs two, a time and a current: " + Shown(line);
    if (HasDecimalComma(line)) why += " (a decimal comma is not read: write 0.5, not 0,5)";
    return why;
  }
  for (size_t i = 0; i < 2; ++i) {
    if (numbers.read[i] == Number::kFine) continue;
    const std::string what = std::string(i == 0 ? "the time " : "the current ") + Shown(fields[i]);
    switch (numbers.read[i]) {
      case Number::kFine:
        break;
      case Number::kNotANumber:
        return what + " is not a number" +
               (HasDecimalComma(line) ? " (a decimal comma is not read: write 0.5, not 0,5)" : "");
      case Number::kNotFinite:
        return what + " is not a finite number";
      case Number::kOverflow:
        return what + " is out of range: it overflows a double (beyond " +
               G(std::numeric_limits<double>::max()) + ")";
      case Number::kUnderflow:
        return what + " is out of range: it underflows (below the smallest normal double, " +
               G(std::numeric_limits<double>::min()) + ")";
    }
  }
  return "";
}

bool StartsWithNumber(const std::vector<std::string_view>& fields) {
  double ignored;
  return !fields.empty() && ReadNumber(fields[0], &ignored) != Number::kNotANumber;
}

// The text of a trace cut into lines, as it comes in blocks: LF or CR LF end a line, or
// CR alone when the first line end is a CR that no LF follows; a UTF-8 byte order mark at
// the start is skipped. Lines are numbered from 1 and given without their line end (a CR
// before an LF stays, and the fields' trimming takes it off).
class LineCutter {
 public:
  // Calls take(number, line) for every line that ends in the text so far; false as
  // soon as take returns false.
  template <typename Take>
  bool Add(std::string_view bytes, Take&& take) {
    if (pending_.empty()) return Cut(bytes, 0, false, take);
    // The pending start of a line holds no line end (but perhaps a CR at its end that
    // waits for what follows it), so the search goes on from there.
    const size_t scanned = pending_.size() - 1;
    pending_.append(bytes);
    const std::string text = std::move(pending_);
    pending_.clear();
    return Cut(text, scanned, false, take);
  }
  // The last line, which no line end ends.
  template <typename Take>
  bool End(Take&& take) {
    const std::string text = std::move(pending_);
    pending_.clear();
    return Cut(text, 0, true, take);
  }

 private:
  enum class Ends { kNotYetSeen, kLf, kCr };

  // Cuts the lines of text, of which the first `scanned` bytes hold no line end.
  template <typename Take>
  bool Cut(std::string_view text, size_t scanned, bool last, Take& take) {
    if (!bomChecked_) {
      if (text.size() < kBom.size() && !last && kBom.starts_with(text)) {
        pending_ = text;
        return true;
      }
      bomChecked_ = true;
      if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
      scanned = 0;
    }
    size_t start = 0;
    for (;;) {
      if (ends_ == Ends::kNotYetSeen) {
        const size_t at = text.find_first_of("\r\n", std::max(start, scanned));
        if (at != std::string_view::npos && text[at] == '\n') {
          ends_ = Ends::kLf;
        } else if (at != std::string_view::npos && at + 1 < text.size()) {
          ends_ = text[at + 1] == '\n' ? Ends::kLf : Ends::kCr;
        } else if (at != std::string_view::npos && last) {
          ends_ = Ends::kCr;
        } else if (at != std::string_view::npos) {
          break;  // a CR at the end of the block: what follows it decides
        }
      }
      const size_t end = ends_ == Ends::kNotYetSeen ? std::string_view::npos
                                                    : text.find(ends_ == Ends::kLf ? '\n' : '\r',
                                                                std::max(start, scanned));
      if (end == std::string_view::npos) break;
      if (!take(++number_, text.substr(start, end - start))) return false;
      start = end + 1;
    }
    if (last) {
      if (start < text.size()) return take(++number_, text.substr(start));
      return true;
    }
    pending_.assign(text.substr(start));
    return true;
  }

  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string pending_;  // the start of a line that has not ended yet
  Ends ends_ = Ends::kNotYetSeen;
  bool bomChecked_ = false;
  int number_ = 0;
};

// The trace, line by line.
class TraceParser {
 public:
  TraceParser(std::string_view name, const TraceReadOptions& options)
      : name_(name), options_(options) {}

  // Takes line `number` (from 1); false once the trace is refused or the reading
  // interrupted.
  bool Take(int number, std::string_view text) {
    if (number % kTracePollLines == 0 && options_.interrupted && options_.interrupted()) {
      interrupted_ = true;
      return false;
    }
    if (number == std::numeric_limits<int>::max())
      return Fail(
          0, "the file has more lines than the reader counts (" + std::to_string(number) + ")");
    const std::string_view line = Trim(text);
    if (line.empty()) return true;
    if (line.front() == '#') {
      if (t_.times.empty()) NoteHeader(line);
      return true;
    }
    SplitFields(line, &fields_);
    const LineNumbers numbers(fields_);
    if (t_.times.empty() && !numbers.MeantAsPoint()) {
      if (firstNotTaken_ == 0 && StartsWithNumber(fields_)) {
        firstNotTaken_ = number;
        whyNotTaken_ = NotAPoint(line, fields_, numbers);
      }
      NoteHeader(line);
      return true;
    }
    const std::string why = NotAPoint(line, fields_, numbers);
    if (!why.empty()) return Fail(number, why);
    const double* values = numbers.values;
    if (t_.times.empty()) {
      units_ = options_.units.time > 0 && options_.units.current > 0 ? options_.units : header_;
      if (units_.time == 0)
        return Fail(0,
                    "no header names the units of the columns; name them in the header "
                    "(time_us,current_kA) or give --trace-units TIME,CURRENT (for example us,kA)");
    }
    if (t_.times.size() == kMaxTracePoints)
      return Fail(number, "the trace has more than " + std::to_string(kMaxTracePoints) +
                              " points, the most that a fit takes; thin it (every k-th "
                              "line) or cut it to the part to fit");
    if (!t_.times.empty() && !(values[0] > lastTime_))
      return Fail(number, "the time " + Shortest(values[0]) +
                              " does not increase (the point before is at " + Shortest(lastTime_) +
                              ")");
    const double time = values[0] * units_.time;
    const double current = values[1] * units_.current;
    std::string problem = TraceTimeProblem(time);
    if (!problem.empty())
      return Fail(number, "the time " + Shown(fields_[0]) + " " + UnitOf(units_.time, true) + " " +
                              problem);
    problem = TraceCurrentProblem(current);
    if (!problem.empty())
      return Fail(number, "the current " + Shown(fields_[1]) + " " + UnitOf(units_.current, false) +
                              " " + problem);
    if (!t_.times.empty() && !(time > t_.times.back()))
      return Fail(number, "the time " + Shortest(values[0]) + " " + UnitOf(units_.time, true) +
                              " does not advance once in s: it is " + Shortest(time) +
                              " s, as the point before");
    lastTime_ = values[0];
    t_.times.push_back(time);
    t_.currents.push_back(current);
    t_.lines.push_back(number);
    return true;
  }

  TraceRead Finish(CurrentTrace* trace, std::string* error) {
    if (interrupted_) return TraceRead::kInterrupted;
    if (error_.empty() && t_.times.empty() && firstNotTaken_ > 0)
      Fail(firstNotTaken_, whyNotTaken_);
    if (error_.empty() && t_.times.size() < kMinTracePoints) {
      Fail(0, "the trace has " + std::to_string(t_.times.size()) + " point" +
                  (t_.times.size() == 1 ? "" : "s") + "; a fit needs at least " +
                  std::to_string(kMinTracePoints));
    }
    if (!error_.empty()) {
      *error = std::move(error_);
      return TraceRead::kRefused;
    }
    *trace = std::move(t_);
    return TraceRead::kRead;
  }

 private:
  bool Fail(int line, const std::string& what) {
    // Appended to, not a sum of strings: GCC 12's optimiser draws a false -Wrestrict
    // from the inserts at the front that the latter becomes.
    error_ = name_;
    if (line > 0) (error_ += ':') += std::to_string(line);
    (error_ += ": ") += what;
    return false;
  }

  void NoteHeader(std::string_view line) {
    const TraceUnits units = HeaderUnits(line, &headerFields_);
    if (units.time > 0) header_ = units;
  }

  // The unit of a factor, for the messages.
  static std::string UnitOf(double factor, bool time) {
    static constexpr const char* kTimes[] = {"s", "ms", "us", "ns"};
    static constexpr const char* kCurrents[] = {"A", "mA", "kA", "MA"};
    for (const char* u : time ? kTimes : kCurrents)
      if ((time ? TimeUnitFactor(u) : CurrentUnitFactor(u)) == factor) return u;
    return "";
  }

  std::string_view name_;
  const TraceReadOptions& options_;
  CurrentTrace t_;
  TraceUnits header_, units_;
  double lastTime_ = 0;  // of the point before, in the file's unit
  std::vector<std::string_view> fields_, headerFields_;
  int firstNotTaken_ = 0;  // the first preamble line that starts with a number
  std::string whyNotTaken_;
  bool interrupted_ = false;
  std::string error_;
};

}  // namespace

double TimeUnitFactor(std::string_view unit) {
  if (unit == "s") return 1;
  if (unit == "ms") return 1e-3;
  if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") return 1e-6;
  if (unit == "ns") return 1e-9;
  return 0;
}

double CurrentUnitFactor(std::string_view unit) {
  if (unit == "A") return 1;
  if (unit == "mA") return 1e-3;
  if (unit == "kA") return 1e3;
  if (unit == "MA") return 1e6;
  return 0;
}

bool ParseTraceUnits(std::string_view text, TraceUnits* units, std::string* error) {
  const size_t comma = text.find(',');
  const std::string_view time = comma == std::string_view::npos ? text : text.substr(0, comma);
  const std::string_view current =
      comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  TraceUnits u{TimeUnitFactor(time), CurrentUnitFactor(current)};
  if (comma == std::string_view::npos || u.time == 0 || u.current == 0) {
    *error = "--trace-units " + std::string(text) +
             ": give TIME,CURRENT, the time in s, ms, us or ns and the current in A, mA, kA "
             "or MA (for example us,kA)";
    return false;
  }
  *units = u;
  return true;
}

std::string TraceTimeProblem(double seconds) {
  return ValueProblem(seconds, kTraceTimeLimit, "s");
}

std::string TraceCurrentProblem(double amperes) {
  return ValueProblem(amperes, kTraceCurrentLimit, "A");
}

TraceRead ParseTrace(std::string_view text, std::string_view name, const TraceReadOptions& options,
                     CurrentTrace* trace, std::string* error) {
  TraceParser parser(name, options);
  LineCutter lines;
  auto take = [&parser](int number, std::string_view line) { return parser.Take(number, line); };
  if (lines.Add(text, take)) lines.End(take);
  return parser.Finish(trace, error);
}

TraceRead ReadTraceFile(const std::string& path, const TraceReadOptions& options,
                        CurrentTrace* trace, std::string* error) {
  // A folder opens as a stream whose first read fails: told as the system tells it.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    *error = "cannot read the trace " + path + ": " + std::strerror(EISDIR);
    return TraceRead::kRefused;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the trace " + path + ": " + std::strerror(errno);
    return TraceRead::kRefused;
  }
  TraceParser parser(path, options);
  LineCutter lines;
  auto take = [&parser](int number, std::string_view line) { return parser.Take(number, line); };
  constexpr size_t kBlock = 1 << 20;  // bytes: about a millisecond of reading and parsing
  std::vector<char> block(kBlock);
  bool going = true;
  while (going && in) {
    in.read(block.data(), static_cast<std::streamsize>(kBlock));
    if (in.bad()) {
      *error = "cannot read the trace " + path + ": " + std::strerror(errno);
      return TraceRead::kRefused;
    }
    going = lines.Add(std::string_view(block.data(), static_cast<size_t>(in.gcount())), take);
    if (going && options.interrupted && options.interrupted()) return TraceRead::kInterrupted;
  }
  if (going) lines.End(take);
  return parser.Finish(trace, error);
}

std::string FormatTrace(const CurrentTrace& trace, const std::vector<std::string>& note) {
  std::string text;
  for (const std::string& line : note) text += "# " + line + "\n";
  text += "time_us,current_A\n";
  char number[kShortestMaxLength + 1];
  for (size_t i = 0; i < trace.times.size(); ++i) {
    text.append(number,
                static_cast<size_t>(FormatShortest(number, sizeof number, trace.times[i] * 1e6)));
    text += ',';
    text.append(number,
                static_cast<size_t>(FormatShortest(number, sizeof number, trace.currents[i])));
    text += '\n';
  }
  return text;
}

}  // namespace micropinch
