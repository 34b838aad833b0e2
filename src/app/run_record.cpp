/*
 * Turns a finished run into a JSON text and keeps that text in step with the run's CSV table.
 * RunRecord starts the table in Begin, lends its CSV writer to the run loop as row observer, and
 * in Finish closes the table before it asks the same writer for the row count and the energy
 * accounts. RunRecordJson builds the text from its arguments alone and touches no file, so it also
 * works without a RunRecord. Begin and Finish return at the first failure with one line in *error.
 */
#include "app/run_record.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/run_simulation.h"
#include "host/file_replace.h"
#include "params/parameter_items.h"
#include "params/parameter_listing.h"

namespace micropinch {

namespace {

using Json = nlohmann::ordered_json;

// A derived value that cannot be computed is null, as the listing shows "n/a".
Json Derived(double value, bool defined) {
  // Both tests are needed: a negative omega gives a finite period that only `defined` rejects,
  // while an overflow shows only in isfinite.
  return defined && std::isfinite(value) ? Json(value) : Json(nullptr);
}

// `time` comes in seconds and leaves in microseconds: 3e-9 s is written as about 0.003.
Json Window(int window, double low, double up, double energy, double time, double neTau) {
  return Json{{"window", window},      {"T_low_eV", low},
              {"T_up_eV", up},         {"radiated_energy_J", energy},
              {"time_us", time * 1e6}, {"netau_s_per_cm3", neTau}};
}

Json Energy(const RunEnergy* energy) {
  if (!energy) return nullptr;
  const EnergyBalance& b = energy->last;
  const EnergyAccounts& a = energy->accounts;
  // The keys ending in _J repeat the CSV's column names, so a script can match the two; a column
  // renamed there must be renamed here.
  Json terms{{"bank_energy_J", b.bank},
             {"start_energy_J", a.startEnergy},
             {"capacitor_energy_J", b.capacitor},
             {"inductance_energy_J", b.inductance},
             {"thermal_energy_J", b.thermal},
             {"kinetic_energy_J", b.kinetic},
             {"axial_field_energy_J", b.axialField},
             {"ohmic_heating_J", b.ohmicHeating},
             {"magnetic_work_J", b.magneticWork},
             {"radiated_energy_J", b.radiated},
             {"outflow_energy_J", b.outflow},
             {"swept_gas_energy_J", b.sweptGas},
             {"neck_change_energy_J", b.neckChange},
             {"final_closure", b.closure},
             {"largest_closure", a.largestClosure},
             {"largest_closure_time_us", a.largestClosureTime * 1e6}};
  // After the terms it had before the bank's resistance was one.
  terms["resistive_loss_J"] = b.resistiveLoss;
  return terms;
}

}  // namespace

std::string RunRecordJsonPath(const std::string& csvPath) {
  return csvPath + ".json";
}

// A full sample store is tested first because RunSimulation returns from it before looking at the
// stop code, which may still be 0 or may hold a stop from the same interval. Code 6 wins in both
// cases.
RunStop DescribeRunEnd(const PinchState& s, RunEnd end, const std::string& undefinedState) {
  if (end == RunEnd::kSampleStoreFull)
    return {kStopTooManyRows, "Too many points to save; try to increase IM."};
  if (s.stopCode == kStopUndefinedState)
    return {kStopUndefinedState, "The state became undefined: " + undefinedState};
  return {s.stopCode, StopMessage(s.stopCode)};
}

std::string RunRecordJson(const RunInputs& inputs, const std::string& csvPath,
                          const PinchParameters& p, const PinchState& s, const RunStop& stop,
                          int rows, const RunEnergy* energy) {
  Json parameters = Json::array();
  for (const auto& page : kMenuItems) {
    for (const ParameterItem& item : page) {
      if (item.store == ItemStore::kNothing) continue;
      // Integer items are read through their member pointer, so that JSON shows 10 and not 10.0.
      Json value = item.store == ItemStore::kNearest ? Json(p.*item.integer)
                                                     : Json(ItemRecordValue(p, item));
      parameters.push_back({{"name", item.name}, {"unit", item.unit}, {"value", value}});
    }
  }
  for (const ExtensionItem& extension : kExtensionItems) {
    const double value = ItemValue(p, extension.item);
    if (value == 0) continue;
    parameters.push_back(
        {{"name", extension.item.name}, {"unit", extension.item.unit}, {"value", value}});
  }
  // With omega 0 the quotient below is infinite, and currentMax may hold a finite number that no
  // circuit stands behind, so both values hang on this one condition.
  const bool circuitDefined = std::isfinite(s.omega) && s.omega > 0;
  Json record;
  record["program"] = "micropinch";
  record["version"] = MICROPINCH_VERSION;
  record["setup"] = inputs.setupPath ? Json(*inputs.setupPath) : Json(nullptr);
  record["overrides"] = inputs.overrides;
  record["csv"] = csvPath;
  record["parameters"] = std::move(parameters);
  record["t0_s"] = p.t0;
  // The constant is pi/2 times 1e6: an omega of 1e6 per second gives a quarter period of about
  // 1.5708 us.
  record["derived"] = {
      {"quarter_period_us", Derived(1570796.3267948965 / s.omega, circuitDefined)},
      {"peak_current_A", Derived(s.currentMax, circuitDefined)},
      {"total_Ni_per_cm", Derived(TotalLinearDensity(p, s), p.Rdist != 0)},
  };
  record["stop"] = {{"code", stop.code}, {"reason", stop.reason}};
  record["summary"] = {
      Window(1, p.T1low, p.T1up, s.radEnergy1, s.windowTime1, s.neTau1),
      Window(2, p.T2low, p.T2up, s.radEnergy2, s.windowTime2, s.neTau2),
  };
  record["energy"] = Energy(energy);
  record["rows"] = rows;
  return record.dump(2) + "\n";
}

// The sink takes the member csvPath_, not the parameter, which has been moved from by then; this
// relies on csvPath_ being declared before file_, and file_ before csv_.
RunRecord::RunRecord(std::string csvPath)
    : csvPath_(std::move(csvPath)), file_(csvPath_), csv_(file_) {}

bool RunRecord::Begin(std::string* error) {
  std::string reason;
  if (!csv_.Begin(&reason)) {
    *error = "cannot write the table " + csvPath_ + ": " + reason;
    return false;
  }
  // Only a regular file of the name is removed: a link, device or pipe there is the
  // user's way to the record and stays (Finish writes through it).
  std::error_code ec;
  const std::string json = RunRecordJsonPath(csvPath_);
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(json, ec)))
    std::filesystem::remove(json, ec);
  return true;
}

bool RunRecord::Finish(const RunInputs& inputs, const PinchParameters& params,
                       const PinchState& state, const RunStop& stop, std::string* error) {
  std::string reason;
  // Closing the table first means that a new record is written only beside a table that was
  // completed.
  if (!csv_.Finish(&reason)) {
    *error = "cannot write the table " + csvPath_ + ": " + reason;
    return false;
  }
  const std::string jsonPath = RunRecordJsonPath(csvPath_);
  std::optional<RunEnergy> energy;
  // Without a row there is no last balance to report, so `energy` stays empty and the record gets
  // null.
  if (csv_.rows() > 0) energy = RunEnergy{csv_.lastBalance(), csv_.energy()};
  const std::string json = RunRecordJson(inputs, csvPath_, params, state, stop, csv_.rows(),
                                         energy ? &*energy : nullptr);
  if (!ReplaceFileContents(jsonPath, json, &reason)) {
    *error = "cannot write the record " + jsonPath + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace micropinch
