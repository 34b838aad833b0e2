#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "params/parameter_items.h"

namespace micropinch {

// The setups of a parameter scan: one to three parameters (axes), each with its values,
// every combination one setup. Setups are numbered from 0 in a fixed order, the first
// axis varying slowest, as nested loops in the order the axes were given.

inline constexpr int kMaxScanAxes = 3;
inline constexpr int kMaxAxisValues = 1000000;

struct ScanAxis {
  const ParameterItem* item = nullptr;
  std::vector<double> values;  // in the item's unit, in grid order
  bool logarithmic = false;    // a range FROM:TO:COUNT:log (a figure's axis then is one)
};

// Reads one axis: "NAME=V1,V2,..." (a list, in its order) or "NAME=FROM:TO:COUNT" (COUNT
// evenly spaced values from FROM to TO, both included) or "NAME=FROM:TO:COUNT:log" (evenly
// spaced logarithms; FROM and TO of one sign, neither zero). A range of one value needs
// FROM = TO. Every value must suit the field (FieldHolds). False with one line in *error.
bool ParseScanAxis(std::string_view text, ScanAxis* axis, std::string* error);

// Which part of the grid one process runs: the K-th of N interleaved parts holds the
// setups K-1, K-1+N, K-1+2N, ... (K from 1 to N); 1/1 is the whole grid.
struct ScanShard {
  uint64_t part = 1;   // K
  uint64_t parts = 1;  // N
};

// Reads "K/N". False with one line in *error.
bool ParseScanShard(std::string_view text, ScanShard* shard, std::string* error);

class ScanGrid {
 public:
  // 1 to kMaxScanAxes axes, no parameter twice, and not both abundances (each sets the
  // other). False with one line in *error.
  static bool Make(std::vector<ScanAxis> axes, ScanGrid* grid, std::string* error);

  const std::vector<ScanAxis>& axes() const { return axes_; }
  uint64_t size() const { return size_; }

  // The value of every axis for setup `index` (< size()), into values[0 .. axes - 1].
  void ValuesAt(uint64_t index, double* values) const;

  // How many setups the shard holds, and the grid index of its `position`-th (from 0).
  uint64_t ShardSize(const ScanShard& shard) const;
  static uint64_t ShardIndex(const ScanShard& shard, uint64_t position) {
    return shard.part - 1 + position * shard.parts;
  }

 private:
  std::vector<ScanAxis> axes_;
  uint64_t size_ = 0;
};

}  // namespace micropinch
