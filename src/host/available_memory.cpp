/*
 * Estimates the memory available in bytes from the kernel's own figure in /proc/meminfo, or from
 * the count of free pages when that gives nothing; 0 means unknown.
 */
#include "host/available_memory.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace micropinch {

uint64_t MemAvailableOf(std::string_view meminfo) {
  constexpr std::string_view kName = "MemAvailable:";
  size_t at = meminfo.find(kName);
  // A match counts only at the start of a line, so a longer field name ending the same way is
  // passed over.
  while (at != std::string_view::npos && at > 0 && meminfo[at - 1] != '\n')
    at = meminfo.find(kName, at + 1);
  if (at == std::string_view::npos) return 0;
  const char* p = meminfo.data() + at + kName.size();
  const char* end = meminfo.data() + meminfo.size();
  while (p < end && *p == ' ') ++p;
  uint64_t kilobytes = 0;
  const auto read = std::from_chars(p, end, kilobytes);
  if (read.ec != std::errc() || read.ptr == p) return 0;
  const std::string_view unit = std::string_view(read.ptr, static_cast<size_t>(end - read.ptr));
  if (!unit.starts_with(" kB")) return 0;
  return kilobytes * 1024;
}

uint64_t AvailableMemoryBytes() {
  std::ifstream file("/proc/meminfo");
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    if (const uint64_t bytes = MemAvailableOf(text.str()); bytes > 0) return bytes;
  }
  // Free pages leave out reclaimable cache, so this tends to be the lower figure.
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1, which the casts below would turn into a huge size.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace micropinch
