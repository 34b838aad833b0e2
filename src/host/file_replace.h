#pragma once

#include <string>
#include <string_view>

namespace micropinch {

// Gives the file `path` exactly `bytes` as its contents: they are written beside it (to
// path + ".new") and put in its place in one rename, so a write that fails leaves the
// old file as it was and a reader never sees half a file. False, with the system's
// words for the reason in *reason ("No space left on device"), when it did not work;
// the file beside is then removed.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* reason);

}  // namespace micropinch
