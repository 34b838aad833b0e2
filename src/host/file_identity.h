#pragma once

#include <string>

namespace micropinch {

// Whether two names lead to one file, so that writing under both would mix two outputs
// in it: for names of files that exist, the same file (device and inode, through any
// links: a hard link or a symbolic one is the file it names); for names of files not
// made yet, the same place once "." and "..", links of the folders on the way and the
// current folder are resolved. A character device (a terminal, /dev/null) takes any
// number of writers and is never the same file as another name.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace micropinch
