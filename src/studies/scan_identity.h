#pragma once

#include <cstdint>
#include <string>

#include "model/pinch_parameters.h"
#include "studies/scan_grid.h"

namespace micropinch {

// What tells one scan from another, so that its parts can be merged and a file cut short
// can be continued without mixing in lines of another scan: the program version, the
// header, the grid (every varied value, bit for bit) and the base setup (every menu
// value, bit for bit), and which shard of it a file holds.
struct ScanIdentity {
  std::string version;
  std::string grid;     // 16 hex digits, the fingerprint of the header, grid and base
  uint64_t setups = 0;  // in the whole grid
  std::string header;   // with its line end
  ScanShard shard;
};

// The identity of the scan of `grid` on top of `base`, for the given shard.
ScanIdentity IdentifyScan(const PinchParameters& base, const ScanGrid& grid, const ScanShard& shard,
                          const std::string& version);

// The setups of the identity's shard.
uint64_t ShardSetups(const ScanIdentity& id);

// Whether two identities are of one scan (their shards aside); when not, the words for
// how they differ: "another program version (0.1.0, not 0.2.0)", "another header",
// "another grid or base setup".
bool SameScan(const ScanIdentity& a, const ScanIdentity& b, std::string* difference);

// The shard of a task of a Slurm job array, from its environment variables (null for a
// variable that is not set): the part from SLURM_ARRAY_TASK_ID, the number of parts from
// SLURM_ARRAY_TASK_COUNT. The array's ids must be consecutive, with no step or gaps
// (--array=1-16 or --array=0-15); its first id comes from SLURM_ARRAY_TASK_MIN, and is 1
// when that is not set. False with one line in *error.
bool SlurmArrayShard(const char* taskId, const char* taskCount, const char* taskMin,
                     const char* taskMax, ScanShard* shard, std::string* error);

}  // namespace micropinch
