/*
 * Finds parameters by name and moves values between the unit they are entered in and the field
 * that holds them. Each table row carries a store kind and a member pointer; StoreItem and
 * ItemValue both switch on that kind, so a new kind needs a case in each. The lookups return
 * pointers into the constant tables, never copies. ItemRecordValue uses both functions to find a
 * decimal that stores back as the held value.
 */
#include "params/parameter_items.h"

#include <charconv>
#include <cmath>

#include "params/defaults_file.h"

namespace micropinch {

using P = PinchParameters;
// The menu indexes this by page and digit key, so a row's place is its key. The abundance rows
// need their pointer for ItemValue, although StoreItem names both fields itself.
const ParameterItem kMenuItems[kMenuPages][kItemsPerPage] = {
    {{"Z1nuc", "", ItemStore::kReal, &P::Z1nuc},
     {"A1", "", ItemStore::kReal, &P::A1},
     {"mb1", "", ItemStore::kNearest, nullptr, &P::mb1},
     {"ksi1", "", ItemStore::kAbundance1, &P::ksi1},
     {"Out", "", ItemStore::kNearest, nullptr, &P::Out},
     {"Z2nuc", "", ItemStore::kReal, &P::Z2nuc},
     {"A2", "", ItemStore::kReal, &P::A2},
     {"mb2", "", ItemStore::kNearest, nullptr, &P::mb2},
     {"ksi2", "", ItemStore::kAbundance2, &P::ksi2}},
    {{"P", "torr", ItemStore::kReal, &P::P},
     {"H", "cm", ItemStore::kReal, &P::H},
     {"R", "cm", ItemStore::kReal, &P::R},
     {"U", "kV", ItemStore::kReal, &P::U},
     {"L", "nH", ItemStore::kReal, &P::L},
     {"C", "uF", ItemStore::kReal, &P::C},
     {"ALF", "", ItemStore::kReal, &P::ALF},
     {"im", "steps", ItemStore::kNearest, nullptr, &P::im},
     {"Bz", "G", ItemStore::kReal, &P::Bz}},
    {{"Rdist", "cm", ItemStore::kReal, &P::Rdist},
     {"Rs", "cm", ItemStore::kReal, &P::Rs},
     {"t0", "us", ItemStore::kMicroseconds, &P::t0},
     {"", "", ItemStore::kNothing},
     {"", "", ItemStore::kNothing},
     {"T1low", "eV", ItemStore::kReal, &P::T1low},
     {"T1up", "eV", ItemStore::kReal, &P::T1up},
     {"T2low", "eV", ItemStore::kReal, &P::T2low},
     {"T2up", "eV", ItemStore::kReal, &P::T2up}},
};

const ParameterItem* FindParameterItem(std::string_view name) {
  // The rows that store nothing have empty names, so an empty name would match one of them.
  if (name.empty()) return nullptr;
  for (const auto& page : kMenuItems) {
    for (const ParameterItem& item : page) {
      if (name == item.name) return &item;
    }
  }
  return nullptr;
}

const ExtensionItem kExtensionItems[1] = {
    {{"R0", "mOhm", ItemStore::kReal, &P::R0},
     0,
     50,
     "the bank's resistance outside the column, in series with L"},
};

const ExtensionItem* FindExtensionItem(std::string_view name) {
  for (const ExtensionItem& e : kExtensionItems) {
    if (name == e.item.name) return &e;
  }
  return nullptr;
}

const ExtensionItem* ExtensionOf(const ParameterItem& item) {
  for (const ExtensionItem& e : kExtensionItems) {
    // Compares addresses, not names: a copy of an extension's item gives null.
    if (&item == &e.item) return &e;
  }
  return nullptr;
}

bool StoreItem(PinchParameters& p, const ParameterItem& item, double v, std::string* problem) {
  int16_t n = 0;
  switch (item.store) {
    case ItemStore::kReal:
      p.*item.real = v;
      break;
    case ItemStore::kNearest:
      // The result goes to the local n first, so a refused value leaves the field alone. Only this
      // case writes *problem; the other kinds accept a null pointer.
      if (!NearestInt16(v, &n)) {
        *problem = "must be a whole number from -32768 to 32767";
        return false;
      }
      p.*item.integer = n;
      break;
    case ItemStore::kAbundance1:
      // The later entry wins: ksi1 = 0.25 followed by ksi2 = 0.125 leaves ksi1 at 0.875.
      p.ksi1 = v;
      p.ksi2 = 1 - v;
      break;
    case ItemStore::kAbundance2:
      p.ksi2 = v;
      p.ksi1 = 1 - v;
      break;
    case ItemStore::kMicroseconds:
      p.t0 = 1e-6 * v;
      break;
    case ItemStore::kNothing:
      break;
  }
  return true;
}

double ItemValue(const PinchParameters& p, const ParameterItem& item) {
  switch (item.store) {
    case ItemStore::kReal:
    case ItemStore::kAbundance1:
    case ItemStore::kAbundance2:
      return p.*item.real;
    case ItemStore::kNearest:
      return p.*item.integer;
    case ItemStore::kMicroseconds:
      return p.t0 * 1e6;
    case ItemStore::kNothing:
      break;
  }
  return 0;
}

double ItemRecordValue(const PinchParameters& p, const ParameterItem& item) {
  const double shown = ItemValue(p, item);
  if (item.store != ItemStore::kMicroseconds || !std::isfinite(shown)) return shown;
  // From the fewest significant digits up: the first decimal that stores as the held t0.
  for (int digits = 1; digits <= 17; ++digits) {
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, shown, std::chars_format::general, digits);
    double candidate = 0;
    std::from_chars(text, written.ptr, candidate);
    // Tried on a copy through StoreItem, so the candidate meets the same multiplication as a real
    // entry.
    PinchParameters stored = p;
    if (StoreItem(stored, item, candidate, nullptr) && stored.t0 == p.t0) return candidate;
  }
  return shown;
}

}  // namespace micropinch
