/*
 * Turns NAME=VALUE strings into values stored in a parameter set. LoadSetup fills the set from the
 * setup file first, then ApplyOverrides takes each string through ParseSetting, the abundance
 * check and StoreItem. ParseSetting itself chains the name lookup, the number parse and the
 * field's range check. The first step that fails ends the chain, and its message travels back
 * through the string pointer.
 */
#include "params/parameter_overrides.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/classic_format.h"
#include "params/defaults_file.h"

namespace micropinch {

bool ParseDecimal(std::string_view text, double* value) {
  // from_chars takes a leading minus but no plus, so one plus is dropped here; "++5" still fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars would also take "inf" and "nan"; only digits, point, signs and exponent
  // pass here.
  if (text.empty()) return false;
  for (char c : text) {
    const bool decimal =
        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!decimal) return false;
  }
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  // The character filter lets "1-2" through; from_chars stops after the 1, so the end check
  // refuses it. "1e999" fails through ec as out of range.
  return ec == std::errc() && ptr == end;
}

const ParameterItem* FindItemByName(std::string_view name, std::string* error) {
  if (const ParameterItem* item = FindParameterItem(name)) return item;
  if (const ExtensionItem* extension = FindExtensionItem(name)) return &extension->item;
  std::string names;
  for (const auto& page : kMenuItems) {
    for (const ParameterItem& item : page) {
      // Menu slots without a name would leave gaps in the list.
      if (item.name[0] == '\0') continue;
      if (!names.empty()) names += ' ';
      names += item.name;
    }
  }
  for (const ExtensionItem& extension : kExtensionItems)
    names += std::string(" ") + extension.item.name;
  *error = (name.empty() ? std::string("no parameter name before =")
                         : "no parameter is called " + std::string(name)) +
           "; the names are " + names;
  return nullptr;
}

bool FieldHolds(const ParameterItem& item, double value, std::string* problem) {
  const std::string name = item.name;
  if (item.store == ItemStore::kNearest) {
    // Written as a negated range so that NaN, for which each comparison is false, is refused too.
    // 2.5 fails because its truncation is 2.
    if (!(value >= -32768 && value <= 32767 && value == std::trunc(value))) {
      *problem = name + " holds a whole number from -32768 to 32767";
      return false;
    }
    return true;
  }
  if (!std::isfinite(value)) {
    *problem = name + " needs a finite number";
    return false;
  }
  const ExtensionItem* extension = ExtensionOf(item);
  if (extension && value < extension->lowest) {
    char lowest[32];
    FormatClassic(lowest, sizeof lowest, "%g", extension->lowest);
    *problem = name + " is " + extension->meaning + ": " + lowest + " " + item.unit + " or more";
    return false;
  }
  return true;
}

namespace {

// An abundance also sets the other component's to one minus it: one outside 0 to 1
// would leave the other negative, and is refused as the user typed it.
bool AbundanceHolds(const ParameterSetting& setting, std::string* problem) {
  // FieldHolds asks only for a finite number here, so ParseSetting alone accepts ksi1=1.2; this
  // check must run before the value is stored.
  const ItemStore store = setting.item->store;
  if (store != ItemStore::kAbundance1 && store != ItemStore::kAbundance2) return true;
  if (setting.value >= 0 && setting.value <= 1) return true;
  *problem = std::string("an abundance is from 0 to 1 (") +
             (store == ItemStore::kAbundance1 ? "ksi2" : "ksi1") + " is one minus it)";
  return false;
}

}  // namespace

bool ParseSetting(std::string_view text, ParameterSetting* setting, std::string* error) {
  // The first equals sign splits the text, so "P=3=4" leaves the word "3=4", which ParseDecimal
  // refuses.
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    *error = "give NAME=VALUE, for example P=3";
    return false;
  }
  const std::string_view name = text.substr(0, equals);
  const std::string_view word = text.substr(equals + 1);
  const ParameterItem* item = FindItemByName(name, error);
  if (!item) return false;
  double value = 0;
  if (!ParseDecimal(word, &value)) {
    *error = (word.empty() ? std::string("no value") : std::string(word) + " is not a number") +
             " (" + item->name + (item->unit[0] ? std::string(" in ") + item->unit : "") + ")";
    return false;
  }
  if (!FieldHolds(*item, value, error)) return false;
  // Written only after every check has passed, so a failed call leaves the caller's setting as it
  // was.
  setting->item = item;
  setting->value = value;
  return true;
}

bool ApplyOverrides(const std::vector<std::string>& settings, PinchParameters& params,
                    std::string* error) {
  for (const std::string& text : settings) {
    ParameterSetting setting;
    std::string problem;
    // The order matters: AbundanceHolds dereferences the item that ParseSetting fills in. Later
    // settings win, so ksi1=0.3 followed by ksi2=0.9 ends with ksi1 at 1 - 0.9.
    if (!ParseSetting(text, &setting, &problem) || !AbundanceHolds(setting, &problem) ||
        !StoreItem(params, *setting.item, setting.value, &problem)) {
      *error = "--set " + text + ": " + problem;
      return false;
    }
  }
  return true;
}

SetupLoad LoadSetup(const std::string& path, const std::vector<std::string>& overrides,
                    PinchParameters& params) {
  SetupLoad load;
  DefaultsLoad file = LoadDefaults(path, params);
  if (!file.opened) {
    load.error = "cannot read the setup " + path + ": " + file.error;
    load.errorNumber = file.errorNumber;
    return load;
  }
  // Handed over before the overrides run, so the file's warnings reach the caller even when an
  // override fails.
  load.warnings = std::move(file.warnings);
  load.ok = ApplyOverrides(overrides, params, &load.error);
  return load;
}

}  // namespace micropinch
