#include "host/name_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace micropinch {

namespace {

// Events on the names of watched files, counted by the signal handler.
std::atomic<unsigned> eventCount{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

int watches = -1;  // the program's one inotify instance, when it could be set up
bool triedWatches = false;

void CountEvent(int) {
  eventCount.fetch_add(1, std::memory_order_relaxed);
}

// The inotify instance that signals SIGIO for each event it queues; -1 when there is
// none to be had or SIGIO already belongs to other code.
int Watches() {
  if (triedWatches) return watches;
  triedWatches = true;
  struct sigaction current {};
  if (::sigaction(SIGIO, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
      current.sa_handler != SIG_DFL) {
    return -1;
  }
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  struct sigaction count {};
  count.sa_handler = CountEvent;
  sigemptyset(&count.sa_mask);
  count.sa_flags = SA_RESTART;  // an interrupted read or write goes on by itself
  if (::sigaction(SIGIO, &count, nullptr) != 0) {
    ::close(fd);
    return -1;
  }
  if (::fcntl(fd, F_SETOWN, ::getpid()) != 0 || ::fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC) != 0) {
    ::close(fd);
    ::sigaction(SIGIO, &current, nullptr);
    return -1;
  }
  watches = fd;
  return fd;
}

}  // namespace

void NameWatch::Watch(int fd) {
  const int instance = Watches();
  if (instance < 0) return;
  // Through the descriptor's own name in /proc, so that the watch is on the open file,
  // whatever its name names by now. The watch stays until the program ends: a watched
  // file's later events cost one look-up each, nothing else.
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  watching_ = ::inotify_add_watch(instance, link, IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB) >= 0;
}

bool NameWatch::Quiet() const {
  return watching_ && eventCount.load(std::memory_order_relaxed) == seen_;
}

void NameWatch::Looked() {
  // The queue emptied, since the instance leaves out (and signals no) event that
  // repeats the one queued last.
  if (watches >= 0) {
    char events[4096];
    while (::read(watches, events, sizeof events) > 0) {
    }
  }
  seen_ = eventCount.load(std::memory_order_relaxed);
}

}  // namespace micropinch
