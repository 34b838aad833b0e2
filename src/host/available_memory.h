#pragma once

#include <cstdint>
#include <string_view>

namespace micropinch {

// Bytes of memory that a new allocation can take without pushing the machine into swap:
// the kernel's estimate MemAvailable of /proc/meminfo (free memory and the caches it can
// drop), or where that is missing the free pages of sysconf(_SC_AVPHYS_PAGES); 0 when
// neither tells. A limit that a container or batch system sets on the process's group is
// not looked at.
uint64_t AvailableMemoryBytes();

// The MemAvailable line of a /proc/meminfo text ("MemAvailable:   23465368 kB") in
// bytes, or 0 when the text has none.
uint64_t MemAvailableOf(std::string_view meminfo);

}  // namespace micropinch
