/*
 * Notes or holds back termination signals by two separate means. InterruptSignals replaces the
 * process's signal actions, and its handler leaves a signal number in g_received for Received to
 * poll. DeferredSignals changes only the calling thread's signal mask.
 */
#include "host/interrupt_signals.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>

namespace micropinch {

namespace {

volatile sig_atomic_t g_received = 0;
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};

void Note(int sig) {
  if (g_received == 0) g_received = sig;
}

}  // namespace

InterruptSignals::InterruptSignals() {
  // Cleared before the handlers go in, so that a signal arriving right after is not wiped out.
  g_received = 0;
  struct sigaction action {};
  action.sa_handler = Note;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the second signal finds the default action and ends the program.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, &g_previousInt);
  sigaction(SIGTERM, &action, &g_previousTerm);
}

InterruptSignals::~InterruptSignals() {
  if (settled_) return;
  sigaction(SIGINT, &g_previousInt, nullptr);
  sigaction(SIGTERM, &g_previousTerm, nullptr);
}

void InterruptSignals::Settle() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGTERM, &ignore, nullptr);
  settled_ = true;
}

int InterruptSignals::Received() {
  return g_received;
}

DeferredSignals::DeferredSignals() {
  sigset_t deferred;
  sigemptyset(&deferred);
  sigaddset(&deferred, SIGINT);
  sigaddset(&deferred, SIGTERM);
  sigaddset(&deferred, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &deferred, &previous_);
}

DeferredSignals::~DeferredSignals() {
  // Puts the whole earlier mask back instead of unblocking the three signals, so one that was
  // blocked before, as by an outer object, stays blocked.
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace micropinch
