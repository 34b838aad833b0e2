#pragma once

#include <signal.h>

namespace micropinch {

// While an object lives, SIGINT and SIGTERM do not end the program: they are noted, and
// the work that polls Received() ends at a clean point (a scan after its last whole
// line). A second signal of the same kind ends the program at once, as usual. At most
// one object at a time; the handlers before it come back when it goes.
class InterruptSignals {
 public:
  InterruptSignals();
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // The signal that came first (SIGINT, SIGTERM), or 0 while none came.
  static int Received();

  // For a command whose outcome is decided (its files have their names): from now on
  // SIGINT and SIGTERM are ignored until the program ends, also after this object goes,
  // so that a late one can neither end the program with its exit status nor say that
  // the command was stopped.
  void Settle();

 private:
  bool settled_ = false;
};

// While an object lives, SIGINT, SIGTERM and SIGHUP wait in the calling thread: for work
// that must not be cut in the middle (files replaced as a pair, a temporary file that
// must not stay behind). A signal that came meanwhile takes its course when the object
// goes, as it would have. A process with other threads must have them block these
// signals too, or the system hands the signal to one of them.
class DeferredSignals {
 public:
  DeferredSignals();
  ~DeferredSignals();
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace micropinch
