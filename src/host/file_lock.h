#pragma once

namespace micropinch {

// What an attempt to take a file for one program found.
enum class FileLock {
  kTaken,          // the program holds the file until it closes the descriptor
  kHeldElsewhere,  // another program (or another descriptor of this one) holds it
  kNotAvailable,   // the file system keeps no locks: the program goes on without
};

// Takes the open regular file `fd` for this program alone, without waiting: an
// exclusive advisory lock (flock) that every writer of the program asks for before it
// changes the file, and that goes when the descriptor is closed (also when the program
// is killed). Readers that do not ask are not stopped.
FileLock LockForWriting(int fd);

}  // namespace micropinch
