#include "app/results_csv.h"

#include <string_view>

#include "console/number_format.h"

namespace micropinch {

namespace {

// Builds one line in a caller's buffer; the buffer holds the longest line with room to
// spare (every column at most kShortestMaxLength characters and its comma).
class LineBuilder {
 public:
  LineBuilder(char* buffer, size_t size) : buffer_(buffer), size_(size) {}

  void Number(double value) {
    Separate();
    length_ += static_cast<size_t>(FormatShortest(buffer_ + length_, size_ - length_, value));
  }
  void End() { buffer_[length_++] = '\n'; }
  std::string_view View() const { return {buffer_, length_}; }

 private:
  // A comma is written only when the line already holds something, so a line neither starts nor
  // ends with one. Neither this nor End checks the size; the static_assert below keeps the longest
  // line within 2048 characters.
  void Separate() {
    if (length_ > 0) buffer_[length_++] = ',';
  }
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

// Flags become 1 or 0 so that they go through the same number format as the other columns.
double Mark(bool set) {
  return set ? 1.0 : 0.0;
}

// The table's marks as numbers. The "an" mark is " +" or " -" (empty before the first
// step); the "cr" mark '+', '-', ' ' or no mark ('\0') before the first step.
bool Anomalous(const PinchState& s) {
  // Only the last character decides: " +" gives true, " -" and the empty mark give false.
  return std::string_view(s.anomalousMark).ends_with('+');
}

constexpr CsvColumn kColumns[] = {
    {"time_us", [](const CsvRow& r) { return r.state.time * 1e6; }},
    {"stage", [](const CsvRow& r) { return Mark(r.state.stage != 0); }},
    {"trapping", [](const CsvRow& r) { return Mark(r.state.trappingMark == '+'); }},
    {"radius_cm", [](const CsvRow& r) { return r.state.radius; }},
    {"Te_eV", [](const CsvRow& r) { return r.state.temperature; }},
    {"Ne_per_cm3", [](const CsvRow& r) { return r.state.electronDensity * 1e20; }},
    {"Ni_per_cm", [](const CsvRow& r) { return r.state.linearIonDensity * 1e20; }},
    {"current_A", [](const CsvRow& r) { return r.state.current; }},
    {"anomalous", [](const CsvRow& r) { return Mark(Anomalous(r.state)); }},
    {"bennett_ratio", [](const CsvRow& r) { return r.bennettRatio; }},
    {"inward_speed_cm_per_s", [](const CsvRow& r) { return -r.state.velocity; }},
    {"optical_depth", [](const CsvRow& r) { return r.state.opticalDepth; }},
    {"Qcoul_W_per_cm", [](const CsvRow& r) { return r.state.Qcoul; }},
    {"Qan_W_per_cm", [](const CsvRow& r) { return r.state.Qan; }},
    {"Qmag_W_per_cm", [](const CsvRow& r) { return r.state.Qmag; }},
    {"Qouf_W_per_cm", [](const CsvRow& r) { return r.state.Qouf; }},
    {"Qrad_W_per_cm", [](const CsvRow& r) { return r.state.Qrad; }},
    // What pictures 9 to 11 show, as the plot series hold it.
    {"C_over_A", [](const CsvRow& r) { return r.state.caRatio; }},
    {"beta", [](const CsvRow& r) { return r.state.beta; }},
    {"netau_interval_s_per_cm3", [](const CsvRow& r) { return r.state.neTauInterval; }},
    {"netau_cumulated_s_per_cm3", [](const CsvRow& r) { return r.neTauCumulated; }},
    // The energy balance.
    {"bank_energy_J", [](const CsvRow& r) { return r.energy.bank; }},
    {"capacitor_energy_J", [](const CsvRow& r) { return r.energy.capacitor; }},
    {"inductance_energy_J", [](const CsvRow& r) { return r.energy.inductance; }},
    {"thermal_energy_J", [](const CsvRow& r) { return r.energy.thermal; }},
    {"kinetic_energy_J", [](const CsvRow& r) { return r.energy.kinetic; }},
    {"axial_field_energy_J", [](const CsvRow& r) { return r.energy.axialField; }},
    {"ohmic_heating_J", [](const CsvRow& r) { return r.energy.ohmicHeating; }},
    {"magnetic_work_J", [](const CsvRow& r) { return r.energy.magneticWork; }},
    {"radiated_energy_J", [](const CsvRow& r) { return r.energy.radiated; }},
    {"outflow_energy_J", [](const CsvRow& r) { return r.energy.outflow; }},
    {"swept_gas_energy_J", [](const CsvRow& r) { return r.energy.sweptGas; }},
    {"neck_change_energy_J", [](const CsvRow& r) { return r.energy.neckChange; }},
    {"energy_closure", [](const CsvRow& r) { return r.energy.closure; }},
    // Appended after the columns that scripts already read by position: each
    // component's own trapping, the heat of the bank's resistance.
    {"trapping_1", [](const CsvRow& r) { return Mark(r.state.componentTrappingMarks[0] == '+'); }},
    {"trapping_2", [](const CsvRow& r) { return Mark(r.state.componentTrappingMarks[1] == '+'); }},
    {"resistive_loss_J", [](const CsvRow& r) { return r.energy.resistiveLoss; }},
};

// Each column counts its longest number and a comma, and the last 1 is the line end. The 34
// columns fit while kShortestMaxLength is at most 59 (34 * 60 + 1 = 2041), so a new column may
// call for a larger buffer.
static_assert(std::size(kColumns) * (kShortestMaxLength + 1) + 1 <= 2048,
              "a row fits ResultsCsv's line buffer");

}  // namespace

std::span<const CsvColumn> ResultsCsvColumns() {
  return kColumns;
}

std::string ResultsCsvHeader() {
  std::string header;
  for (const CsvColumn& c : kColumns) {
    if (!header.empty()) header += ',';
    header += c.name;
  }
  return header;
}

// Call this once for each row, in order, because every call adds to the sum: intervals of 2, 3 and
// 5 give cumulated values of 2, 5 and 10. A repeated call for one state would count its interval
// twice.
CsvRow CsvRowAccounts::Next(const PinchState& state, double bennettRatio) {
  // As the plots cumulate nedtInterval: the first row's own value, then each row's added.
  neTau_ = neTau_ + state.neTauInterval;
  return CsvRow{state, bennettRatio, neTau_, BalanceOf(state, energy_)};
}

// Closes a file that Finish has not closed; an error has nobody to go to here.
ResultsCsv::~ResultsCsv() {
  if (open_) file_.Close(nullptr);
}

bool ResultsCsv::Begin(std::string* error) {
  accounts_ = CsvRowAccounts{};  // a new table cumulates from its first row
  if (!file_.Create(error)) return false;
  open_ = true;
  std::string header = Header();
  header += '\n';
  // Without its header the table is given up: clearing `open_` makes Row skip writing and keeps
  // the destructor from closing the file again.
  if (!file_.Write(header, error)) {
    file_.Close(nullptr);
    open_ = false;
    return false;
  }
  return true;
}

void ResultsCsv::Row(const PinchState& s, double bennettRatio) {
  // The sums move on before the check for a usable file, so `lastBalance_` follows the run even
  // when no line can be written.
  const CsvRow row = accounts_.Next(s, bennettRatio);
  lastBalance_ = row.energy;
  if (!open_ || failed_) return;
  LineBuilder line(line_, sizeof line_);
  for (const CsvColumn& c : kColumns) line.Number(c.value(row));
  line.End();
  // After the first failed write the later rows return early, so `error_` keeps the first reason
  // and `rows_` counts only the lines that were written.
  if (file_.Write(line.View(), &error_)) {
    ++rows_;
  } else {
    failed_ = true;
  }
}

bool ResultsCsv::Finish(std::string* error) {
  std::string closeError;
  // A file that is not open counts as closed. An open one is closed even after a failed row, and
  // the row's error is then reported ahead of the one from closing.
  const bool closed = !open_ || file_.Close(&closeError);
  open_ = false;
  if (failed_) {
    *error = error_;
    return false;
  }
  if (!closed) {
    *error = closeError;
    return false;
  }
  return true;
}

}  // namespace micropinch
