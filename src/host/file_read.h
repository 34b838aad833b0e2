#pragma once

#include <string>

namespace micropinch {

// Reads the whole file that `path` names into *bytes: the one reading of a file's
// contents for every reader of the program's inputs (traces, records, fonts, stores),
// so that each meets a name it cannot read (missing, a folder, without permission) in
// the same way. False when the file cannot be opened or read: then *reason holds the
// system's words for it ("Is a directory") and *errorNumber (when not null) the error
// number, and *bytes is empty. A named pipe or a device is read to its end, as a
// program reading its standard input would.
bool ReadFileContents(const std::string& path, std::string* bytes, std::string* reason,
                      int* errorNumber = nullptr);

}  // namespace micropinch
