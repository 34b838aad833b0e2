#pragma once

#include <string>

namespace micropinch {

// How many setups a scan or a fit runs at once when no number is given. Inside a Slurm
// job the CPUs of each task (SLURM_CPUS_PER_TASK, which #SBATCH --cpus-per-task sets):
// a node without core binding shows a job the node's every core in its affinity mask, so
// counting those would run each job on all of them beside the other jobs there. Never
// more than the processors this process may run on (UsableProcessors), which is the
// number outside Slurm.
//
// A SLURM_CPUS_PER_TASK that is set but no whole number from 1 up is refused: 0 with
// *error naming the variable and its value (Slurm itself writes a plain number; anything
// else was set by hand, and guessing would run a job on more or fewer cores than meant).
// An empty value counts as not set.
int DefaultJobs(std::string* error);

// The same from given values: the variable's text (null when not set) and the usable
// processors.
int DefaultJobsOf(const char* slurmCpusPerTask, int usable, std::string* error);

}  // namespace micropinch
