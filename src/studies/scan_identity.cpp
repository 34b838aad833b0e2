/*
 * Computes the identity that tells whether two scan files belong together, and derives a shard
 * from the variables of a Slurm job array. IdentifyScan condenses the header, the varied values
 * and the base setup into one fingerprint, and keeps the version, header and size beside it so
 * that SameScan can say what differs. The shard is carried along but stays out of the fingerprint,
 * which is how the parts of one scan compare as equal.
 */
#include "studies/scan_identity.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "params/parameter_items.h"
#include "studies/fingerprint.h"
#include "studies/scan_csv.h"

namespace micropinch {

namespace {

// Null and empty texts are refused before from_chars, and the number must reach the end of the
// text, so "4x" fails.
bool ParseWhole(const char* text, uint64_t* value) {
  if (!text || !*text) return false;
  const std::string_view s(text);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

ScanIdentity IdentifyScan(const PinchParameters& base, const ScanGrid& grid, const ScanShard& shard,
                          const std::string& version) {
  ScanIdentity id;
  id.version = version;
  id.header = ScanHeader(grid);
  id.setups = grid.size();
  id.shard = shard;
  // The fingerprint depends on the order of everything fed to it. Moving, adding or dropping an
  // entry gives the same scan another identity, and files that carry the former one no longer
  // match.
  Fingerprint f;
  f.Bytes(id.header);
  for (const ScanAxis& axis : grid.axes()) {
    f.Bytes(axis.item->name);
    // The count marks where this axis's values end and the next axis begins.
    f.Number(axis.values.size());
    // The bits of the parsed double are taken, not its text, so P=1:4:4 and P=1,2,3,4 agree while
    // a change in the last bit counts.
    for (double v : axis.values) f.Number(std::bit_cast<uint64_t>(v));
  }
  for (const auto& page : kMenuItems) {
    for (const ParameterItem& item : page) {
      if (item.name[0] != '\0') f.Number(std::bit_cast<uint64_t>(ItemValue(base, item)));
    }
  }
  // An extension item counts when it is set, so that the scans of setups without one
  // keep the identity they had.
  for (const ExtensionItem& extension : kExtensionItems) {
    const double value = ItemValue(base, extension.item);
    if (value == 0) continue;
    // The name has to go in here: items at zero are skipped, so the position of a value does not
    // tell which item it belongs to.
    f.Bytes(extension.item.name);
    f.Number(std::bit_cast<uint64_t>(value));
  }
  id.grid = f.Hex();
  return id;
}

// Same arithmetic as ScanGrid::ShardSize, from the identity alone, without a grid at hand. The two
// must stay in step, or a reader would expect another number of lines than the scan writes.
uint64_t ShardSetups(const ScanIdentity& id) {
  const uint64_t first = id.shard.part - 1;
  return first >= id.setups ? 0 : (id.setups - first + id.shard.parts - 1) / id.shard.parts;
}

// Reports the first difference in the order version, header, grid, so a changed parameter list is
// told as a header although the grid differs too. *difference is left alone when the scans agree.
bool SameScan(const ScanIdentity& a, const ScanIdentity& b, std::string* difference) {
  if (a.version != b.version) {
    *difference = "another program version (" + b.version + ", not " + a.version + ")";
  } else if (a.header != b.header) {
    *difference = "another header";
  } else if (a.grid != b.grid || a.setups != b.setups) {
    *difference = "another grid or base setup";
  } else {
    return true;
  }
  return false;
}

bool SlurmArrayShard(const char* taskId, const char* taskCount, const char* taskMin,
                     const char* taskMax, ScanShard* shard, std::string* error) {
  const std::string prefix = "--shard slurm: ";
  // `first` stays 1 when no minimum is given; `last` is used only when taskMax is.
  uint64_t id = 0, count = 0, first = 1, last = 0;
  if (!taskId || !taskCount) {
    const std::string unset =
        !taskId && !taskCount ? "SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT are not set"
        : !taskId ? std::string("SLURM_ARRAY_TASK_ID is not set (SLURM_ARRAY_TASK_COUNT is ") +
                        taskCount + ")"
                  : std::string("SLURM_ARRAY_TASK_COUNT is not set (SLURM_ARRAY_TASK_ID is ") +
                        taskId + ")";
    *error = prefix + unset + "; run it as a task of a job array (sbatch --array=1-16)";
    return false;
  }
  if (!ParseWhole(taskId, &id) || !ParseWhole(taskCount, &count) ||
      (taskMin && !ParseWhole(taskMin, &first)) || (taskMax && !ParseWhole(taskMax, &last))) {
    *error = prefix + "SLURM_ARRAY_TASK_ID " + taskId + ", SLURM_ARRAY_TASK_COUNT " + taskCount +
             (taskMin ? std::string(", SLURM_ARRAY_TASK_MIN ") + taskMin : "") +
             (taskMax ? std::string(", SLURM_ARRAY_TASK_MAX ") + taskMax : "") +
             " are not all whole numbers";
    return false;
  }
  if (count < 1) {
    *error = prefix + "SLURM_ARRAY_TASK_COUNT is 0; a job array has one task or more";
    return false;
  }
  // An array with a step has fewer tasks than its span: --array=1-7:2 spans 7 ids but has 4 tasks,
  // and its ids would not map to the parts 1 to 4.
  if (taskMax && last - first + 1 != count) {
    *error = prefix + "the array's ids " + std::to_string(first) + " to " + std::to_string(last) +
             " are not " + std::to_string(count) +
             " consecutive ones; give the array as a range without a step (--array=1-" +
             std::to_string(count) + ")";
    return false;
  }
  // id < first is tested first, because the unsigned id - first would wrap to a huge number.
  if (id < first || id - first >= count) {
    *error = prefix + "the task id " + std::to_string(id) + " is not one of the " +
             std::to_string(count) + " ids from " + std::to_string(first);
    return false;
  }
  // Parts count from 1 whatever the first id is: task 12 of the ids 10 to 13 becomes part 3 of 4.
  shard->part = id - first + 1;
  shard->parts = count;
  return true;
}

}  // namespace micropinch
