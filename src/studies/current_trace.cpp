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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A comma between two digits: perhaps a decimal comma.
bool HasCommaBetweenDigits(std::string_view line) {
  for (size_t i = 1; i + 1 < line.size(); ++i)
    if (line[i] == ',' && IsDigit(line[i - 1]) && IsDigit(line[i + 1])) return true;
  return false;
}

// What separates the fields of a line.
enum class Separators {
  kMarks,      // a comma or a semicolon (with any blanks around it)
  kSemicolon,  // a semicolon only: a comma is a decimal comma
  kBlanks,     // runs of blanks and tabs: a comma is a decimal comma
};

// How a line's fields are separated and whether a comma in them is a decimal comma: as
// `decimals` says, for DecimalMark::kAuto from the line itself (a semicolon, or a tab and a
// comma between digits).
Separators SeparatorsOf(std::string_view line, DecimalMark decimals) {
  // (find, a memchr, for each mark: far faster over a line than one loop testing all.)
  const auto has = [line](char c) { return line.find(c) != std::string_view::npos; };
  switch (decimals) {
    case DecimalMark::kPoint:
      return Separators::kMarks;
    case DecimalMark::kComma:
      return has(';') ? Separators::kSemicolon : Separators::kBlanks;
    case DecimalMark::kAuto:
      break;
  }
  if (has(';')) return Separators::kSemicolon;
  if (has('\t') && has(',') && HasCommaBetweenDigits(line)) return Separators::kBlanks;
  return Separators::kMarks;
}

// The fields of a line, into *into, separated as `separators` says: a comma or a
// semicolon separates (with any blanks around it), else a run of blanks and tabs. An
// empty field between two commas stays a field; the double quotes around a field (as
// spreadsheets write them) are taken off.
void SplitFields(std::string_view line, std::vector<std::string_view>* into,
                 Separators separators = Separators::kMarks) {
  std::vector<std::string_view>& fields = *into;
  fields.clear();
  line = Trim(line);
  if (line.empty()) return;
  const bool marked =
      separators == Separators::kSemicolon ||
      (separators == Separators::kMarks &&
       (line.find(',') != std::string_view::npos || line.find(';') != std::string_view::npos));
  const auto take = [&](size_t start, size_t end) {
    std::string_view field = Trim(line.substr(start, end - start));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
      field = Trim(field.substr(1, field.size() - 2));
    if (marked || !field.empty()) fields.push_back(field);
  };
  // Each way of separating in a loop of its own, the test of a character without a
  // branch on the way (find_first_of would look up the set for every character).
  const auto split = [&](auto isSeparator) {
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if (!isSeparator(line[i])) continue;
      take(start, i);
      start = i + 1;
    }
    take(start, line.size());
  };
  if (separators == Separators::kSemicolon) {
    split([](char c) { return c == ';'; });
  } else if (marked) {
    split([](char c) { return (c == ',') | (c == ';'); });
  } else {
    split([](char c) { return IsBlank(c); });
  }
}

enum class Number { kFine, kNotANumber, kNotFinite, kOverflow, kUnderflow };

bool Underflows(double v) {
  return v != 0 && std::abs(v) < std::numeric_limits<double>::min();
}

Number ReadNumber(std::string_view text, double* value, bool decimalComma = false) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  char copy[64];
  if (decimalComma && text.find(',') != std::string_view::npos) {
    // 0,5 as 0.5: one comma and no point, within a number's length.
    const size_t comma = text.find(',');
    if (text.size() >= sizeof copy || text.find(',', comma + 1) != std::string_view::npos ||
        text.find('.') != std::string_view::npos)
      return Number::kNotANumber;
    text.copy(copy, text.size());
    copy[comma] = '.';
    text = std::string_view(copy, text.size());
  }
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
  // Brackets go before '_' and '/', so "I_p (kA)" gives "kA". In that field of 8 characters the
  // bracket is at 4, and the 8 - 4 - 2 = 2 characters after it are taken.
  if (!field.empty() && (field.back() == ')' || field.back() == ']')) {
    const char open = field.back() == ')' ? '(' : '[';
    const size_t at = field.rfind(open);
    if (at != std::string_view::npos) return Trim(field.substr(at + 1, field.size() - at - 2));
  }
  const size_t at = field.find_last_of("_/");
  if (at != std::string_view::npos) return Trim(field.substr(at + 1));
  return field;
}

// A header field without the unit it ends in: "time" of "time_us" or "Time (s)".
std::string_view FieldName(std::string_view field) {
  field = Trim(field);
  const size_t at = field.find_first_of("_/([");
  return Trim(field.substr(0, at));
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

// A comma between two digits in a line that has another separator too (a semicolon, a
// tab or a blank between its fields): the decimal comma of a locale that writes 0,5.
bool HasDecimalComma(std::string_view line) {
  return HasCommaBetweenDigits(line) && line.find_first_of("; \t") != std::string_view::npos;
}

// How two fields of a line read: as a time and a value in the file's units.
struct LineNumbers {
  Number read[2] = {Number::kNotANumber, Number::kNotANumber};
  double values[2] = {0, 0};

  LineNumbers() = default;
  LineNumbers(std::string_view time, std::string_view value, bool decimalComma) {
    read[0] = ReadNumber(time, &values[0], decimalComma);
    read[1] = ReadNumber(value, &values[1], decimalComma);
  }
  // Two fields that each read as a number of some kind: the line is meant as a point,
  // and ends the preamble.
  bool MeantAsPoint() const {
    return read[0] != Number::kNotANumber && read[1] != Number::kNotANumber;
  }
};

// Why the two fields, read as `numbers`, are not a point; empty when they are. `line`
// for the hint on decimal commas.
std::string NotANumber(std::string_view line, std::string_view time, std::string_view value,
                       const LineNumbers& numbers, bool commaRead) {
  for (size_t i = 0; i < 2; ++i) {
    if (numbers.read[i] == Number::kFine) continue;
    const std::string what =
        std::string(i == 0 ? "the time " : "the current ") + Shown(i == 0 ? time : value);
    switch (numbers.read[i]) {
      case Number::kFine:
        break;
      case Number::kNotANumber:
        return what + " is not a number" +
               (!commaRead && HasDecimalComma(line)
                    ? " (a decimal comma is not read: write 0.5, not 0,5, or give --decimal-comma)"
                    : "");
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

// Why a line of `count` fields is not a point of two columns; `separators` as it was cut.
std::string FieldCount(std::string_view line, size_t count, Separators separators) {
  std::string why = std::to_string(count) + (count == 1 ? " field" : " fields") +
                    "; the trace needs two, a time and a current: " + Shown(line);
  if (count > 2) why += "; --columns T,I picks two";
  if (separators == Separators::kMarks && HasCommaBetweenDigits(line) &&
      line.find_first_of("; \t") != std::string_view::npos) {
    why += line.find_first_of(";\t") != std::string_view::npos
               ? " (a decimal comma is not read: write 0.5, not 0,5)"
               : " (the commas may be decimal commas: --decimal-comma reads 0,5 as 0.5 and "
                 "blanks as the separator)";
  }
  return why;
}

bool StartsWithNumber(const std::vector<std::string_view>& fields, bool decimalComma) {
  double ignored;
  return !fields.empty() && ReadNumber(fields[0], &ignored, decimalComma) != Number::kNotANumber;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// A preamble key worth showing: one that names units, a probe, a scale, an offset or the
// channel.
bool KeptKey(std::string_view key) {
  const std::string k = Lower(key);
  for (const char* word : {"unit", "probe", "atten", "scale", "offset", "source"})
    if (k.find(word) != std::string::npos) return true;
  return false;
}

// The column of --columns: a number from 1, or a name.
struct ColumnChoice {
  int index = -1;  // from 0; -1 while a name is not yet found
  std::string name;
};

// Reads --columns T,I; false with *error.
bool ParseColumns(std::string_view text, ColumnChoice* time, ColumnChoice* value,
                  std::string* error) {
  const size_t comma = text.find(',');
  bool fine = comma != std::string_view::npos;
  ColumnChoice* into[2] = {time, value};
  const std::string_view parts[2] = {text.substr(0, comma),
                                     fine ? text.substr(comma + 1) : std::string_view()};
  for (size_t i = 0; i < 2 && fine; ++i) {
    const std::string_view part = Trim(parts[i]);
    fine = !part.empty() && part.find(',') == std::string_view::npos;
    if (!fine) break;
    int n = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (ec == std::errc() && end == part.data() + part.size()) {
      fine = n >= 1 && n <= 1000;
      into[i]->index = n - 1;
    } else {
      into[i]->name = std::string(part);
    }
  }
  if (fine && time->index >= 0 && time->index == value->index) fine = false;
  if (!fine) {
    *error = "--columns " + std::string(text) +
             ": give T,I, the time's and the current's column, each a number from 1 (to 1000) "
             "or a name in the header (for example 4,5 or TIME,CH1), two different ones";
    return false;
  }
  return true;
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
      : name_(name), options_(options) {
    if (!options.columns.empty() &&
        ParseColumns(options.columns, &columns_[0], &columns_[1], &error_))
      chosen_ = true;
  }

  // Takes line `number` (from 1); false once the trace is refused or the reading
  // interrupted.
  bool Take(int number, std::string_view text) {
    if (!error_.empty()) return false;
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
      if (NoPoints()) NoteHeader(line);
      return true;
    }
    const Separators separators = SeparatorsOf(line, options_.decimals);
    const bool comma = separators != Separators::kMarks;
    SplitFields(line, &fields_, separators);
    // The two fields of a point, if the line has them.
    std::string_view time, value;
    bool picked = false;
    if (chosen_) {
      const bool found = columns_[0].index >= 0 && columns_[1].index >= 0;
      if (found &&
          fields_.size() > static_cast<size_t>(std::max(columns_[0].index, columns_[1].index))) {
        time = fields_[static_cast<size_t>(columns_[0].index)];
        value = fields_[static_cast<size_t>(columns_[1].index)];
        picked = true;
      } else if (!NoPoints()) {
        return Fail(number, std::to_string(fields_.size()) + " fields; --columns picks columns " +
                                std::to_string(columns_[0].index + 1) + " and " +
                                std::to_string(columns_[1].index + 1) + ": " + Shown(line));
      } else if (!found && StartsWithNumber(fields_, comma)) {
        return Fail(number, "--columns " + options_.columns +
                                ": no line before the first number names the column" +
                                (columns_[0].index < 0 && columns_[1].index < 0 ? "s " : " ") +
                                MissingNames());
      }
    } else if (twoBlocks_ || (NoPoints() && IsTwoBlock(comma))) {
      if (!twoBlocks_) {
        twoBlocks_ = true;
        t_.twoBlocks = true;
        t_.timeColumn = 4;
        t_.valueColumn = 5;
      }
      if (fields_.size() >= 2 && !fields_[0].empty()) NoteKey(fields_[0], fields_[1]);
      if (fields_.size() >= 5) {
        time = fields_[3];
        value = fields_[4];
        picked = true;
      }
    } else if (fields_.size() == 2) {
      time = fields_[0];
      value = fields_[1];
      picked = true;
    }
    const LineNumbers numbers = picked ? LineNumbers(time, value, comma) : LineNumbers();
    if (NoPoints() && !numbers.MeantAsPoint()) {
      if (firstNotTaken_ == 0 && StartsWithNumber(fields_, comma)) {
        firstNotTaken_ = number;
        whyNotTaken_ = picked ? NotANumber(line, time, value, numbers, comma)
                              : FieldCount(line, fields_.size(), separators);
      }
      if (fields_.size() == 2 && !twoBlocks_) NoteKey(fields_[0], fields_[1]);
      NoteHeader(line);
      lastNotTaken_ = number;
      lastNotTakenText_ = Shown(line);
      return true;
    }
    if (!picked && twoBlocks_)
      return Fail(number, std::to_string(fields_.size()) +
                              " fields; the two-block layout of a scope's export has its data in "
                              "columns 4 and 5: " +
                              Shown(line));
    if (!picked) return Fail(number, FieldCount(line, fields_.size(), separators));
    const std::string why = NotANumber(line, time, value, numbers, comma);
    if (!why.empty()) return Fail(number, why);
    if (comma && !t_.decimalComma)
      t_.decimalComma =
          time.find(',') != std::string_view::npos || value.find(',') != std::string_view::npos;
    if (t_.times.size() + held_.size() == kMaxTracePoints)
      return Fail(number, "the trace has more than " + std::to_string(kMaxTracePoints) +
                              " points, the most that a fit takes; thin it (every k-th "
                              "line) or cut it to the part to fit");
    if (twoBlocks_) {
      // The two-block layout's keys, the units among them, run beside the points (and
      // blank keys among them): the points wait until all keys are read.
      held_.push_back(
          {number, {numbers.values[0], numbers.values[1]}, std::string(time), std::string(value)});
      return true;
    }
    if (!unitsChosen_) {
      if (!ChooseUnits()) return false;
      unitsChosen_ = true;
    }
    return AddPoint(number, numbers.values, time, value);
  }

  // A point of the file's values at line `number`, its fields' texts for the messages.
  bool AddPoint(int number, const double* values, std::string_view time, std::string_view value) {
    if (!options_.sort && !t_.times.empty() && !(values[0] > lastTime_))
      return Fail(number, "the time " + Shortest(values[0]) +
                              " does not increase (the point before is at " + Shortest(lastTime_) +
                              "); --sort sorts the points by time");
    const double seconds = values[0] * units_.time;
    const double current = values[1] * units_.current;
    std::string problem = TraceTimeProblem(seconds);
    if (!problem.empty())
      return Fail(number,
                  "the time " + Shown(time) + " " + UnitOf(units_.time, true) + " " + problem);
    problem = units_.volts ? ValueProblem(current, kTraceCurrentLimit, "V")
                           : TraceCurrentProblem(current);
    if (!problem.empty())
      return Fail(number, std::string(units_.volts ? "the value " : "the current ") + Shown(value) +
                              " " + ValueUnitOf(units_) + " " + problem);
    if (!options_.sort && !t_.times.empty() && !(seconds > t_.times.back()))
      return Fail(number, "the time " + Shortest(values[0]) + " " + UnitOf(units_.time, true) +
                              " does not advance once in s: it is " + Shortest(seconds) +
                              " s, as the point before");
    lastTime_ = values[0];
    t_.times.push_back(seconds);
    t_.currents.push_back(current);
    t_.lines.push_back(number);
    return true;
  }

  TraceRead Finish(CurrentTrace* trace, std::string* error) {
    if (interrupted_) return TraceRead::kInterrupted;
    if (error_.empty() && !held_.empty() && ChooseUnits()) {
      unitsChosen_ = true;
      for (const HeldPoint& p : held_)
        if (!AddPoint(p.line, p.values, p.time, p.value)) break;
      held_.clear();
    }
    if (error_.empty() && t_.times.empty() && firstNotTaken_ > 0)
      Fail(firstNotTaken_, whyNotTaken_);
    if (error_.empty() && t_.times.empty() && chosen_ &&
        (columns_[0].index < 0 || columns_[1].index < 0))
      Fail(0, "--columns " + options_.columns + ": no line names the column" +
                  (columns_[0].index < 0 && columns_[1].index < 0 ? "s " : " ") + MissingNames());
    if (error_.empty() && options_.sort) SortPoints();
    if (error_.empty() && t_.times.empty() && lastNotTaken_ > 0) {
      // No line starts with a number: the last one read as the preamble says what the
      // file holds instead.
      Fail(lastNotTaken_,
           "the trace has 0 points: no line starts with a number, and this one, the last "
           "read (as the preamble), is not a time and a current: " +
               lastNotTakenText_);
    }
    if (error_.empty() && t_.times.size() < kMinTracePoints) {
      Fail(0, "the trace has " + std::to_string(t_.times.size()) + " point" +
                  (t_.times.size() == 1 ? "" : "s") + "; a fit needs at least " +
                  std::to_string(kMinTracePoints));
    }
    if (!error_.empty()) {
      *error = std::move(error_);
      return TraceRead::kRefused;
    }
    t_.volts = units_.volts;
    if (chosen_) {
      t_.timeColumn = columns_[0].index + 1;
      t_.valueColumn = columns_[1].index + 1;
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

  // No point read yet (held ones count).
  bool NoPoints() const { return t_.times.empty() && held_.empty(); }

  // The names of --columns that no line has named yet, in double quotes.
  std::string MissingNames() const {
    std::string names;
    for (const ColumnChoice& c : columns_) {
      if (c.index >= 0) continue;
      if (!names.empty()) names += " and ";
      names += Shown(c.name);
    }
    return names;
  }

  // The line's fields are the two-block layout: five or more, the third empty, the
  // fourth and fifth numbers.
  bool IsTwoBlock(bool decimalComma) const {
    if (fields_.size() < 5 || !fields_[2].empty()) return false;
    double ignored;
    return ReadNumber(fields_[3], &ignored, decimalComma) == Number::kFine &&
           ReadNumber(fields_[4], &ignored, decimalComma) == Number::kFine;
  }

  // A key and a value of the preamble: kept when it says something about the record,
  // and the source of the units when it names them.
  void NoteKey(std::string_view key, std::string_view value) {
    double ignored;
    if (key.empty() || ReadNumber(key, &ignored) != Number::kNotANumber || !KeptKey(key)) return;
    if (t_.preamble.size() < kMaxPreambleKeys)
      t_.preamble.emplace_back(std::string(key.substr(0, 60)), std::string(value.substr(0, 60)));
    const std::string k = Lower(key);
    if (k == "vertical units" || k == "units" || k == "y units" || k == "vertical unit") {
      if (VoltUnitFactor(value) > 0) {
        keyValue_ = VoltUnitFactor(value);
        keyVolts_ = true;
      } else if (CurrentUnitFactor(value) > 0) {
        keyValue_ = CurrentUnitFactor(value);
        keyVolts_ = false;
      }
    } else if (k == "horizontal units" || k == "x units" || k == "horizontal unit") {
      const std::string lower = Lower(value);
      if (TimeUnitFactor(lower) > 0) keyTime_ = TimeUnitFactor(lower);
    }
  }

  void NoteHeader(std::string_view line) {
    line = Trim(line);
    while (!line.empty() && line.front() == '#') line.remove_prefix(1);
    SplitFields(line, &headerFields_, SeparatorsOf(line, options_.decimals));
    if (chosen_) {
      // The names of --columns, matched as written or in any case, and the units of the
      // chosen fields.
      for (ColumnChoice& c : columns_) {
        if (c.name.empty()) continue;
        for (size_t i = 0; i < headerFields_.size(); ++i)
          if (Lower(headerFields_[i]) == Lower(c.name) ||
              Lower(FieldName(headerFields_[i])) == Lower(c.name))
            c.index = static_cast<int>(i);
      }
      const int ti = columns_[0].index, vi = columns_[1].index;
      if (ti < 0 || vi < 0 || headerFields_.size() <= static_cast<size_t>(std::max(ti, vi))) return;
      const TraceUnits units = FieldUnits(headerFields_[static_cast<size_t>(ti)],
                                          headerFields_[static_cast<size_t>(vi)]);
      if (units.time > 0) header_ = units;
      return;
    }
    if (headerFields_.size() != 2) return;
    const TraceUnits units = FieldUnits(headerFields_[0], headerFields_[1]);
    if (units.time > 0) header_ = units;
  }

  // The units that two header fields end in, or factors of 0.
  static TraceUnits FieldUnits(std::string_view time, std::string_view value) {
    TraceUnits units;
    const double t = TimeUnitFactor(FieldUnit(time));
    const std::string_view v = FieldUnit(value);
    if (t > 0 && CurrentUnitFactor(v) > 0) units = {t, CurrentUnitFactor(v), false};
    if (t > 0 && VoltUnitFactor(v) > 0) units = {t, VoltUnitFactor(v), true};
    return units;
  }

  // The units of the points, at the first: --trace-units, else the header, else the
  // preamble's keys.
  bool ChooseUnits() {
    if (options_.units.time > 0 && options_.units.current > 0) {
      units_ = options_.units;
    } else if (header_.time > 0) {
      units_ = header_;
    } else if (keyTime_ > 0 && keyValue_ > 0) {
      units_ = {keyTime_, keyValue_, keyVolts_};
    }
    if (units_.time == 0)
      return Fail(0,
                  "no header names the units of the columns; name them in the header "
                  "(time_us,current_kA) or give --trace-units TIME,CURRENT (for example us,kA)");
    return true;
  }

  // --sort: the points in the order of their times (those at one time in the order of the
  // file), each run of equal times merged into one point, their mean, at the first's line.
  void SortPoints() {
    const size_t n = t_.times.size();
    double latest = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) {
      if (t_.times[i] < latest) ++t_.movedPoints;
      latest = std::max(latest, t_.times[i]);
    }
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return t_.times[a] < t_.times[b]; });
    CurrentTrace sorted;
    for (size_t k = 0; k < n;) {
      size_t end = k + 1;
      double sum = t_.currents[order[k]];
      while (end < n && t_.times[order[end]] == t_.times[order[k]])
        sum += t_.currents[order[end++]];
      sorted.times.push_back(t_.times[order[k]]);
      sorted.currents.push_back(sum / static_cast<double>(end - k));
      sorted.lines.push_back(t_.lines[order[k]]);
      t_.mergedPoints += end - k - 1;
      k = end;
    }
    t_.times = std::move(sorted.times);
    t_.currents = std::move(sorted.currents);
    t_.lines = std::move(sorted.lines);
  }

  // The unit of a factor, for the messages.
  static std::string UnitOf(double factor, bool time) {
    static constexpr const char* kTimes[] = {"s", "ms", "us", "ns"};
    static constexpr const char* kCurrents[] = {"A", "mA", "kA", "MA"};
    for (const char* u : time ? kTimes : kCurrents)
      if ((time ? TimeUnitFactor(u) : CurrentUnitFactor(u)) == factor) return u;
    return "";
  }
  static std::string ValueUnitOf(const TraceUnits& units) {
    if (!units.volts) return UnitOf(units.current, false);
    return units.current == 1 ? "V" : "mV";
  }

  static constexpr size_t kMaxPreambleKeys = 32;
  // A point of the two-block layout read before the preamble's keys end.
  struct HeldPoint {
    int line;
    double values[2];
    std::string time, value;
  };
  std::vector<HeldPoint> held_;
  bool unitsChosen_ = false;
  std::string_view name_;
  const TraceReadOptions& options_;
  CurrentTrace t_;
  TraceUnits header_, units_;
  double keyTime_ = 0, keyValue_ = 0;  // the units the preamble's keys name
  bool keyVolts_ = false;
  ColumnChoice columns_[2];
  bool chosen_ = false;  // --columns
  bool twoBlocks_ = false;
  double lastTime_ = 0;  // of the point before, in the file's unit
  std::vector<std::string_view> fields_, headerFields_;
  int firstNotTaken_ = 0;  // the first preamble line that starts with a number
  int lastNotTaken_ = 0;   // the last preamble line, and its text as shown
  std::string lastNotTakenText_;
  std::string whyNotTaken_;
  bool interrupted_ = false;
  std::string error_;
};

}  // namespace

double TimeUnitFactor(std::string_view unit) {
  if (unit == "s") return 1;
  if (unit == "ms") return 1e-3;
  // The two escaped forms are the UTF-8 bytes of the micro sign and of the Greek letter mu, which
  // look alike in a header.
  if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") return 1e-6;
  if (unit == "ns") return 1e-9;
  return 0;
}

double VoltUnitFactor(std::string_view unit) {
  if (unit == "V") return 1;
  if (unit == "mV") return 1e-3;
  return 0;
}

// Case matters: "mA" is 1e-3 and "MA" is 1e6. As with times, 0 means an unknown unit.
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
  TraceUnits u{TimeUnitFactor(time), CurrentUnitFactor(current), false};
  if (u.current == 0 && VoltUnitFactor(current) > 0) u = {u.time, VoltUnitFactor(current), true};
  if (comma == std::string_view::npos || u.time == 0 || u.current == 0) {
    *error = "--trace-units " + std::string(text) +
             ": give TIME,CURRENT, the time in s, ms, us or ns and the current in A, mA, kA "
             "or MA, or a scope's record in V or mV (for example us,kA or s,V)";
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

// The result can be read back by ParseTrace: notes become comments, and since the last line naming
// units wins, the column header overrides any units a note happens to name. Times are scaled from
// seconds to microseconds to match that header.
std::string FormatTrace(const CurrentTrace& trace, const std::vector<std::string>& note) {
  std::string text;
  for (const std::string& line : note) text += "# " + line + "\n";
  text += "time_us,current_A\n";
  char number[kShortestMaxLength + 1];
  for (size_t i = 0; i < trace.times.size(); ++i) {
    // The returned length bounds each append, so the reused buffer needs no terminator.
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
