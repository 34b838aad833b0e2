#pragma once

#include <functional>
#include <vector>

namespace micropinch {

// Handlers that run once when the program ends, normally or after a fatal error.
// The most recently installed runs first and then hands on to the one it displaced;
// a handler removed before the end does not run. The terminal restore and the mouse
// support install theirs here.
class TerminationHandlers {
 public:
  using Handler = std::function<void()>;
  using Id = int;

  // Installs a handler in front of those already installed.
  Id Install(Handler handler);
  // Takes a handler out; it will not run. Unknown ids are ignored.
  void Remove(Id id);
  bool Installed(Id id) const;
  // Runs every installed handler, most recent first, once; later calls do nothing.
  // A handler may install or remove others while it runs; those take effect for the
  // handlers still to run.
  void RunAll();

 private:
  struct Entry {
    Id id;
    Handler handler;
  };
  std::vector<Entry> chain_;  // oldest first
  Id nextId_ = 1;
  bool ran_ = false;
};

}  // namespace micropinch
