#pragma once

#include <string>

namespace micropinch {

// How a file was to be used, for the kind of its failure.
enum class FileUse { kRead, kWrite };

// The system's error number (errno) of a file that a reader or writer failed on and told
// in words: what opening it (to read), or looking at it and its folder (to write), says
// now. EISDIR for a folder, ENOENT for a name or folder that is not there, ENOTDIR for a
// file on the way, EACCES for one the user may not use; 0 when the file can be used as
// asked, so that the failure was of what it holds.
int FileErrorNumber(const std::string& path, FileUse use);

}  // namespace micropinch
