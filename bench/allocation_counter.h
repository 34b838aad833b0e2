#pragma once

// Counts every operator new of the benchmark program, so a benchmark can prove that
// the code it times allocates nothing.
long AllocationCount();

// True when the counter sees an allocation made on purpose: a count of zero proves
// nothing unless this holds.
bool AllocationCounterWorks();
