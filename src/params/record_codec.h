#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace micropinch {

// The program's binary files are flat sequences of 8-byte records, each an IEEE 754
// binary64 number in little-endian byte order, whatever the host's own order.

using Record = std::array<uint8_t, 8>;

inline Record EncodeDouble(double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  Record r{};
  for (int i = 0; i < 8; ++i) r[i] = static_cast<uint8_t>(bits >> (8 * i));
  return r;
}

inline double DecodeDouble(const Record& r) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(r[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

}  // namespace micropinch
