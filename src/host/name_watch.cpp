#include "host/name_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <string_view>

namespace micropinch {

namespace {

// Changes of names in watched folders, counted by the signal handler.
std::atomic<unsigned> changeCount{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

void CountChange(int) {
  changeCount.fetch_add(1, std::memory_order_relaxed);
}

// Counts SIGIO from now on; false when SIGIO already belongs to other code.
bool CountSignals() {
  static int counting = -1;
  if (counting >= 0) return counting == 1;
  counting = 0;
  struct sigaction current {};
  if (::sigaction(SIGIO, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
      current.sa_handler != SIG_DFL) {
    return false;
  }
  struct sigaction count {};
  count.sa_handler = CountChange;
  sigemptyset(&count.sa_mask);
  count.sa_flags = SA_RESTART;  // an interrupted read or write goes on by itself
  if (::sigaction(SIGIO, &count, nullptr) != 0) return false;
  counting = 1;
  return true;
}

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

void NameWatch::Watch(const char* path) {
  Forget();
  if (!CountSignals()) return;
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  // Renames, removals and new names in the folder, each time (multishot).
  if (::fcntl(folder, F_NOTIFY, DN_RENAME | DN_DELETE | DN_CREATE | DN_MULTISHOT) != 0) {
    ::close(folder);
    return;
  }
  folder_ = folder;
}

void NameWatch::Forget() {
  if (folder_ < 0) return;
  ::close(folder_);  // ends the notification
  folder_ = -1;
}

bool NameWatch::Quiet() const {
  return folder_ >= 0 && changeCount.load(std::memory_order_relaxed) == seen_;
}

void NameWatch::Looked() {
  seen_ = changeCount.load(std::memory_order_relaxed);
}

}  // namespace micropinch
