#include "studies/scan_csv.h"

#include <charconv>
#include <string_view>

#include "console/number_format.h"

namespace micropinch {

namespace {

void Number(std::string* line, double value) {
  char text[kShortestMaxLength + 1];
  const int n = FormatShortest(text, sizeof text, value);
  line->append(text, static_cast<size_t>(n));
}

void Integer(std::string* line, uint64_t value) {
  char text[24];
  line->append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A text field, quoted when it holds a comma, a quote or a line end (RFC 4180).
void Text(std::string* line, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line->append(text);
    return;
  }
  line->push_back('"');
  for (char c : text) {
    if (c == '"') line->push_back('"');
    line->push_back(c);
  }
  line->push_back('"');
}

constexpr ScanOutcomeColumn kOutcomeColumns[] = {
    {"stop_code", ScanOutcomeColumn::Kind::kInteger,
     [](const SetupOutcome& o) { return static_cast<double>(o.stopCode); }},
    {"stop", ScanOutcomeColumn::Kind::kText, nullptr},
    {"rows", ScanOutcomeColumn::Kind::kInteger,
     [](const SetupOutcome& o) { return static_cast<double>(o.rows); }},
    {"final_time_us", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.finalTime * 1e6; }},
    {"peak_current_A", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.peakCurrent; }},
    {"min_radius_cm", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.minRadius; }},
    {"min_radius_time_us", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.minRadiusTime * 1e6; }},
    {"max_Te_eV", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.maxTemperature; }},
    {"max_Ne_per_cm3", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.maxElectronDensity; }},
    {"max_Ni_per_cm", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.maxLinearIonDensity; }},
    {"trapped", ScanOutcomeColumn::Kind::kInteger,
     [](const SetupOutcome& o) { return o.trapped ? 1.0 : 0.0; }},
    {"Qrad_T1_J", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.radEnergy1; }},
    {"netau_T1_s_per_cm3", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.neTau1; }},
    {"Qrad_T2_J", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.radEnergy2; }},
    {"netau_T2_s_per_cm3", ScanOutcomeColumn::Kind::kNumber,
     [](const SetupOutcome& o) { return o.neTau2; }},
};

}  // namespace

std::span<const ScanOutcomeColumn> ScanOutcomeColumns() {
  return kOutcomeColumns;
}

std::string ScanRefusalText(const SetupOutcome& outcome) {
  return "cannot run: " + outcome.refusal;
}

std::string ScanHeader(const ScanGrid& grid) {
  std::string header = "index";
  for (const ScanAxis& axis : grid.axes()) {
    header += ',';
    header += axis.item->name;
    if (axis.item->unit[0] != '\0') {
      header += '_';
      header += axis.item->unit;
    }
  }
  for (const ScanOutcomeColumn& column : kOutcomeColumns) {
    header += ',';
    header += column.name;
  }
  header += '\n';
  return header;
}

void FormatScanLine(uint64_t index, const double* values, const ScanGrid& grid,
                    const SetupOutcome& o, std::string* line) {
  line->clear();
  Integer(line, index);
  for (size_t i = 0; i < grid.axes().size(); ++i) {
    line->push_back(',');
    Number(line, values[i]);
  }
  if (!o.refusal.empty()) {
    // Stop code 0 and the reasons; the columns after the stop empty.
    line->append(",0,");
    Text(line, ScanRefusalText(o));
    line->append(std::size(kOutcomeColumns) - 2, ',');
    line->push_back('\n');
    return;
  }
  for (const ScanOutcomeColumn& column : kOutcomeColumns) {
    line->push_back(',');
    switch (column.kind) {
      case ScanOutcomeColumn::Kind::kInteger:
        Integer(line, static_cast<uint64_t>(column.value(o)));
        break;
      case ScanOutcomeColumn::Kind::kNumber:
        Number(line, column.value(o));
        break;
      case ScanOutcomeColumn::Kind::kText:
        Text(line, o.stopReason);
        break;
    }
  }
  line->push_back('\n');
}

}  // namespace micropinch
