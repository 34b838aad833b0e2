#include "host/default_jobs.h"

#include <gtest/gtest.h>

namespace micropinch {

namespace {

TEST(DefaultJobs, TakesSlurmsCpusPerTaskUpToTheUsableProcessors) {
  struct Case {
    const char* variable;  // SLURM_CPUS_PER_TASK, null when not set
    int usable;
    int jobs;
  };
  const Case cases[] = {
      {nullptr, 15, 15},               // outside Slurm: the usable processors
      {"", 15, 15},                    // set to nothing: as not set
      {"8", 15, 8},                    // a node without core binding shows all 15
      {"1", 15, 1},      {"4", 4, 4},  // bound to its cores
      {"16", 4, 4},                    // never more threads than processors to run them
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(DefaultJobsOf(c.variable, c.usable, &error), c.jobs)
        << (c.variable ? c.variable : "(not set)");
    EXPECT_EQ(error, "");
  }
}

TEST(DefaultJobs, RefusesAValueThatIsNoWholeNumberOfCpus) {
  for (const char* variable :
       {"0", "-2", "eight", "8 ", " 8", "8(x2)", "2.5", "0x8", "99999999999999999999"}) {
    std::string error;
    EXPECT_EQ(DefaultJobsOf(variable, 15, &error), 0) << variable;
    EXPECT_EQ(error, "SLURM_CPUS_PER_TASK is \"" + std::string(variable) +
                         "\", not a whole number of CPUs")
        << variable;
  }
}

}  // namespace

}  // namespace micropinch
