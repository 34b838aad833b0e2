/*
 * Turns a scan into CSV text: a header built from the grid's axes, and one line per setup from its
 * axis values and outcome. Header and line list their columns separately, so a new column has to
 * go into both at the same place, and into the run of commas for a refused setup.
 */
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

// The largest uint64_t has 20 digits, so 24 characters suffice and the error code of to_chars need
// not be looked at.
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
    // A quote inside the field is doubled: a"b is written as "a""b".
    if (c == '"') line->push_back('"');
    line->push_back(c);
  }
  line->push_back('"');
}

}  // namespace

std::string ScanHeader(const ScanGrid& grid) {
  std::string header = "index";
  for (const ScanAxis& axis : grid.axes()) {
    header += ',';
    header += axis.item->name;
    // An item without a unit gets no underscore: ksi2 stays ksi2, while P becomes P_torr.
    if (axis.item->unit[0] != '\0') {
      header += '_';
      header += axis.item->unit;
    }
  }
  header +=
      ",stop_code,stop,rows,final_time_us,peak_current_A,min_radius_cm,min_radius_time_us,"
      "max_Te_eV,max_Ne_per_cm3,max_Ni_per_cm,trapped,Qrad_T1_J,netau_T1_s_per_cm3,Qrad_T2_J,"
      "netau_T2_s_per_cm3\n";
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
  line->push_back(',');
  if (!o.refusal.empty()) {
    line->append("0,");
    Text(line, "cannot run: " + o.refusal);
    // rows, seven numbers, trapped and four summary values make the 13.
    line->append(13, ',');  // the 13 outcome columns after it, empty
    line->push_back('\n');
    return;
  }
  Integer(line, static_cast<uint64_t>(o.stopCode));
  line->push_back(',');
  Text(line, o.stopReason);
  line->push_back(',');
  Integer(line, static_cast<uint64_t>(o.rows));
  // The order is that of the header; times go from seconds to microseconds, 1.5e-6 becoming 1.5.
  const double numbers[] = {o.finalTime * 1e6,     o.peakCurrent,    o.minRadius,
                            o.minRadiusTime * 1e6, o.maxTemperature, o.maxElectronDensity,
                            o.maxLinearIonDensity};
  for (double v : numbers) {
    line->push_back(',');
    Number(line, v);
  }
  line->append(o.trapped ? ",1" : ",0");
  for (double v : {o.radEnergy1, o.neTau1, o.radEnergy2, o.neTau2}) {
    line->push_back(',');
    Number(line, v);
  }
  line->push_back('\n');
}

}  // namespace micropinch
