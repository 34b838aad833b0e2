#include "host/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace micropinch {

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* reason) {
  const std::string temporary = path + ".new";
  auto fail = [&] {
    *reason = std::strerror(errno != 0 ? errno : EIO);
    std::remove(temporary.c_str());
    return false;
  };
  errno = 0;
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return fail();
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  written = std::fflush(out) == 0 && written;
  written = std::fclose(out) == 0 && written;
  if (!written) return fail();
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return fail();
  return true;
}

}  // namespace micropinch
