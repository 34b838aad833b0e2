#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/pinch_parameters.h"

namespace micropinch {

// The items of the three menu pages: the name each value goes by, the unit it is entered
// and shown in, and where an entered value goes. The menu, the command line's overrides
// and the record of a run's inputs all read this one table.

// Where an entered value goes: a real field, a 16-bit field taking the nearest integer
// (ties to even), one of the two abundances (the other becomes one minus it), t0 entered
// in microseconds and held in seconds, or nowhere (items 4 and 5 of the program page).
enum class ItemStore { kReal, kNearest, kAbundance1, kAbundance2, kMicroseconds, kNothing };

struct ParameterItem {
  const char* name;  // the menu name, "P"; empty for the two items that store nothing
  const char* unit;  // the unit the menu takes, "torr"; empty for a pure number
  ItemStore store;
  double PinchParameters::*real = nullptr;      // kReal, kAbundance1/2, kMicroseconds
  int16_t PinchParameters::*integer = nullptr;  // kNearest
};

inline constexpr int kMenuPages = 3;
inline constexpr int kItemsPerPage = 9;

// kMenuItems[page - 1][item - 1].
extern const ParameterItem kMenuItems[kMenuPages][kItemsPerPage];

// The item of a menu name, spelt exactly as the menu spells it ("ksi2", "T1low"); null
// for a name the menu does not have.
const ParameterItem* FindParameterItem(std::string_view name);

// A parameter beyond the menu and the defaults file: a value of the circuit that the
// model reads from PinchParameters but no record of "setup41.pz" holds, so that it is set
// by name only (--set, a scan's --vary, a fit's --free, the Python module) and is 0 unless
// set. A record of a run or of a fit names it only when it is not 0, so that what a setup
// without it writes stays as it was.
struct ExtensionItem {
  ParameterItem item;  // a kReal field
  // The values it can take, in its unit: what --set refuses outside them, and a fit's
  // default bounds (upper at least; twice a start above it).
  double lowest = 0, highest = 0;
  const char* meaning = "";  // for messages and listings
};

// R0 (mOhm), the bank's resistance outside the column: 0 .. 50 mOhm by default in a fit,
// any value from 0 up with --set.
extern const ExtensionItem kExtensionItems[1];

// The extension item of a name, or null.
const ExtensionItem* FindExtensionItem(std::string_view name);
// The extension item whose field `item` is, or null for a menu item.
const ExtensionItem* ExtensionOf(const ParameterItem& item);

// Stores `value`, given in the item's unit, as the menu does: each entry takes effect at
// once, an abundance also sets the other one. False, with the words in *problem, when the
// field cannot hold it (an integer beyond 16 bits, a number that is not finite for an
// integer field); the set is then unchanged.
bool StoreItem(PinchParameters& params, const ParameterItem& item, double value,
               std::string* problem);

// The value of the item as the menu shows it, in its unit (t0 in microseconds). 0 for an
// item that stores nothing.
double ItemValue(const PinchParameters& params, const ParameterItem& item);

// The value of the item for a record that scripts read, in its unit: ItemValue, but for t0
// the shortest decimal in us that the menu stores as the t0 held (0.2, not the
// 0.19999999999999998 that 2e-7 s times 1e6 gives), so that entering it again makes the
// same setup; ItemValue when no decimal does.
double ItemRecordValue(const PinchParameters& params, const ParameterItem& item);

}  // namespace micropinch
