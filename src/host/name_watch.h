#pragma once

namespace micropinch {

// Tells, without a system call, whether anything may have happened to the names of an
// open file since its name was last looked up: the file moved, removed, or replaced by
// another under its name. The system tells a watched file's events by a signal (SIGIO
// from an inotify watch on the file itself), and the signal only counts them, so a
// file written block by block under its name costs one look-up when its name changes,
// not one a block. The watch is on the file, not on the folders above it: a folder
// renamed around a file that an absolute path names goes unnoticed. Where the system
// cannot watch (no inotify, or SIGIO taken by other code), every look-up is made.
class NameWatch {
 public:
  NameWatch() = default;
  NameWatch(const NameWatch&) = delete;
  NameWatch& operator=(const NameWatch&) = delete;

  // Watches the file open as `fd`; then Looked, and the look-up of its name.
  void Watch(int fd);
  // Forgets the file (it is closed).
  void Forget() { watching_ = false; }
  bool watching() const { return watching_; }
  // True while the file is watched and nothing has happened to any watched file's names
  // since the last Looked (or Watch).
  bool Quiet() const;
  // Marks a look-up of the name: from now on only later events count.
  void Looked();

 private:
  bool watching_ = false;
  unsigned seen_ = 0;  // the count of events at the last look-up
};

}  // namespace micropinch
