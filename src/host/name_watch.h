#pragma once

namespace micropinch {

// Tells, without a system call, whether anything may have happened to a file's name
// since it was last looked up: the file moved or removed, or another file put under its
// name. The system tells what happens to the names of the file's folder by a signal
// (SIGIO, from a directory notification on the folder), and the signal only counts, so
// a file written block by block under its name costs one look-up when a name in its
// folder changes, not one a block. The folder is watched, not the folders above it: a
// folder renamed around a file that an absolute path names goes unnoticed. Where the
// system cannot watch (no directory notification, or SIGIO taken by other code), every
// look-up is made.
//
// A directory notification rather than an inotify watch on the file: the program's
// end would wait for the inotify instance to be torn down, some 10 ms at times, longer
// than a whole batch run.
class NameWatch {
 public:
  NameWatch() = default;
  ~NameWatch() { Forget(); }
  NameWatch(const NameWatch&) = delete;
  NameWatch& operator=(const NameWatch&) = delete;

  // Watches the folder of the file named `path`; then Looked, and the look-up.
  void Watch(const char* path);
  // Stops watching (the file is closed).
  void Forget();
  bool watching() const { return folder_ >= 0; }
  // True while the folder is watched and nothing has happened to any watched folder's
  // names since the last Looked.
  bool Quiet() const;
  // Marks a look-up of the name: from now on only later changes count.
  void Looked();

 private:
  int folder_ = -1;    // the watched folder, open for the notification
  unsigned seen_ = 0;  // the count of changes at the last look-up
};

}  // namespace micropinch
