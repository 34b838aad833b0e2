/*
 * Turns the text of SLURM_CPUS_PER_TASK and a processor count into a number of jobs. Only the thin
 * wrapper reads the environment, so the rule can be run on given values.
 */
#include "host/default_jobs.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "host/standard_streams.h"

namespace micropinch {

int DefaultJobsOf(const char* slurmCpusPerTask, int usable, std::string* error) {
  if (slurmCpusPerTask == nullptr || *slurmCpusPerTask == '\0') return usable;
  const char* end = slurmCpusPerTask + std::strlen(slurmCpusPerTask);
  int cpus = 0;
  const auto [stop, ec] = std::from_chars(slurmCpusPerTask, end, cpus);
  // stop != end refuses trailing text: "8(x2)" parses as 8 and stops at the bracket.
  if (ec != std::errc() || stop != end || cpus < 1) {
    if (error)
      *error = "SLURM_CPUS_PER_TASK is \"" + std::string(slurmCpusPerTask) +
               "\", not a whole number of CPUs";
    return 0;
  }
  return std::min(cpus, usable);
}

int DefaultJobs(std::string* error) {
  return DefaultJobsOf(std::getenv("SLURM_CPUS_PER_TASK"), UsableProcessors(), error);
}

}  // namespace micropinch
