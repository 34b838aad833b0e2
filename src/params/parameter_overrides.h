#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/pinch_parameters.h"
#include "params/parameter_items.h"

namespace micropinch {

// Parameters set by name from the command line (--set NAME=VALUE, scan --vary), in the
// menu's names and units, stored as the menu stores them, and the extension items beyond
// the menu (R0) by theirs.

// A decimal number as a script writes it: the whole text, an optional sign, digits with
// an optional point and exponent ("5", "+0.5", "-1e-3"). False for anything else, empty
// text and trailing characters included.
bool ParseDecimal(std::string_view text, double* value);

// The menu item or extension item called `name`, or null with the words in *error: "no
// parameter is called Q; the names are Z1nuc A1 mb1 ... T2up R0".
const ParameterItem* FindItemByName(std::string_view name, std::string* error);

// Whether the item's field can hold `value` given on the command line: a finite number,
// and for the 16-bit fields a whole one from -32768 to 32767 (the menu would round 2.5;
// a script that writes it has made a mistake), and for an extension item one of the
// values it can take. False with the words in *problem, "im holds a whole number from
// -32768 to 32767", "R0 is the bank's resistance ...: 0 mOhm or more".
bool FieldHolds(const ParameterItem& item, double value, std::string* problem);

// A NAME=VALUE setting checked against the menu's table.
struct ParameterSetting {
  const ParameterItem* item = nullptr;
  double value = 0;  // in the item's unit
};

// Reads "NAME=VALUE". False with one line in *error that names what is wrong.
bool ParseSetting(std::string_view text, ParameterSetting* setting, std::string* error);

// Applies "NAME=VALUE" settings in their order, after the setup file was read. False with
// one line in *error, "--set P=abc: abc is not a number", at the first that cannot be
// applied; the settings before it have then been applied.
bool ApplyOverrides(const std::vector<std::string>& settings, PinchParameters& params,
                    std::string* error);

// A setup file read and its overrides applied, for the commands that scripts start.
struct SetupLoad {
  bool ok = false;
  std::vector<std::string> warnings;  // values of the file no field could hold (set to 0)
  std::string error;    // when not ok: "cannot read the setup x.pz", "--set P=abc: ..."
  int errorNumber = 0;  // when the setup file could not be read: the system's error number
};
SetupLoad LoadSetup(const std::string& path, const std::vector<std::string>& overrides,
                    PinchParameters& params);

}  // namespace micropinch
