/*
 * Draws a figure in a forked child that loads the plug-in, and brings the outcome back in two
 * ways: the figure's bytes through a temporary file, the words the library prints through a pipe.
 * The parent reads the pipe to its end, then collects the child's exit status, and only after an
 * exit with 0 reads the file. The child never returns into the caller's code, since its part ends
 * in _exit.
 */
#include "host/figure_plugin.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace micropinch {

namespace {

// Must match the symbol the plug-in exports letter for letter, so without C++ name mangling. dlsym
// checks no types, so the signature below has to be kept equal to the plug-in's by hand.
constexpr const char* kEntryName = "micropinch_figures_draw";
using DrawEntry = int (*)(int layout, const void* figure, const char* device, const char* path);

// The folders of the program and of the shared object this code is in (the Python
// module), each once.
std::vector<std::filesystem::path> CodeFolders() {
  std::vector<std::filesystem::path> folders;
  std::error_code code;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
  if (!code) folders.push_back(self.parent_path());
  Dl_info info;
  // dladdr names the object that holds this function: the program, or the module when an
  // interpreter loaded it. A name without a slash tells no folder and would be resolved against
  // the current one, so it is passed over.
  if (::dladdr(reinterpret_cast<void*>(&FigurePluginPath), &info) && info.dli_fname &&
      std::strchr(info.dli_fname, '/')) {
    const std::filesystem::path object = std::filesystem::weakly_canonical(info.dli_fname, code);
    if (!code && (folders.empty() || object.parent_path() != folders[0]))
      folders.push_back(object.parent_path());
  }
  return folders;
}

// Runs in the child: loads the plug-in and draws. Never returns.
[[noreturn]] void DrawInChild(int out, int layout, const void* figure, const char* device,
                              const std::string& plugin, const char* path) {
  ::dup2(out, STDOUT_FILENO);
  ::dup2(out, STDERR_FILENO);
  ::close(out);
  // RTLD_NOW resolves every function at loading, so a missing one fails here with a message and
  // not in the middle of drawing.
  void* handle = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "cannot load the figures' library: %s\n", why ? why : plugin.c_str());
    std::fflush(stderr);
    ::_exit(1);
  }
  void* symbol = ::dlsym(handle, kEntryName);
  if (!symbol) {
    std::fprintf(stderr, "%s has no %s\n", plugin.c_str(), kEntryName);
    std::fflush(stderr);
    ::_exit(1);
  }
  DrawEntry draw;
  static_assert(sizeof draw == sizeof symbol);
  std::memcpy(&draw, &symbol, sizeof draw);  // a function's address from dlsym
  const int code = draw(layout, figure, device, path);
  // stdout on a pipe is buffered in blocks and _exit flushes nothing, so the library's words could
  // be lost without this. _exit also keeps the exit handlers inherited from the parent from
  // running in the child.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code == 0 ? 0 : 1);
}

// The child's words without PLplot's frame around them ("*** PLPLOT ERROR, IMMEDIATE
// EXIT ***", "Program aborted"), one line.
std::string Reason(const std::string& output) {
  // For example "*** PLPLOT ERROR, IMMEDIATE EXIT ***", "bad device", an empty line and "Program
  // aborted" give "bad device"; two kept lines "a" and "b" give "a; b".
  std::string reason, line;
  auto take = [&] {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line.rfind("***", 0) != 0 && line != "Program aborted") {
      if (!reason.empty()) reason += "; ";
      reason += line;
    }
    line.clear();
  };
  for (char c : output) {
    if (c == '\n') {
      take();
    } else {
      line.push_back(c);
    }
  }
  // The last line may end without a newline.
  take();
  return reason;
}

}  // namespace

std::string FigurePluginPath() {
  std::vector<std::filesystem::path> places;
  for (const std::filesystem::path& folder : CodeFolders()) {
    // For a program in /usr/bin the first place becomes /usr/lib/micropinch/; the order here
    // decides which copy wins when several exist.
    for (const char* relative : {"../lib/micropinch", ".", "../../../micropinch", "../.."})
      places.push_back((folder / relative / kFigurePluginName).lexically_normal());
  }
  // A name without a slash leaves the search to dlopen's own library path.
  if (places.empty()) return kFigurePluginName;
  std::error_code code;
  for (const std::filesystem::path& place : places) {
    if (std::filesystem::exists(place, code)) return place.string();
  }
  // None exists: the first place still gives dlopen a full path to name in its error.
  return places.front().string();
}

bool DrawWithFigurePlugin(int layout, const void* figure, const char* device, std::string* bytes,
                          std::string* error) {
  const std::string plugin = FigurePluginPath();
  std::error_code code;
  std::filesystem::path folder = std::filesystem::temp_directory_path(code);
  if (code) folder = "/tmp";
  // mkstemp replaces the six X in place and makes the file, so name then holds the real path and
  // stays taken until it is unlinked.
  std::string name = (folder / "micropinch-figure-XXXXXX").string();
  const int temporary = ::mkstemp(name.data());
  if (temporary < 0) {
    *error = std::string("cannot make a temporary file in ") + folder.string() + ": " +
             std::strerror(errno);
    return false;
  }
  ::close(temporary);
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    ::unlink(name.c_str());
    return false;
  }
  // Nothing buffered in this process may be written a second time by the child.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    *error = std::string("cannot start a process: ") + std::strerror(errno);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ::unlink(name.c_str());
    return false;
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    DrawInChild(pipeEnds[1], layout, figure, device, plugin, name.c_str());
  }
  ::close(pipeEnds[1]);
  std::string output;
  char block[4096];
  // End of file comes only when every write end is closed, which is why the parent closed its own
  // first. Reading must come before waitpid: a child that filled the pipe would block in its write
  // while the parent waited for it to end.
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], block, sizeof block);
    if (n > 0) {
      output.append(block, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bool drawn = false;
  // An exit with 0 is not enough: a file that is empty or cannot be opened counts as a failure
  // too. *bytes is touched only in this branch.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    FILE* file = std::fopen(name.c_str(), "rb");
    bytes->clear();
    if (file) {
      size_t n;
      while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes->append(block, n);
      std::fclose(file);
    }
    drawn = !bytes->empty();
    if (!drawn) *error = "the figures' library wrote nothing";
  } else if (WIFSIGNALED(status)) {
    *error =
        std::string("the figures' library ended by the signal ") + std::to_string(WTERMSIG(status));
    // The library's words, if it printed any, follow the signal's number after a colon.
    const std::string why = Reason(output);
    if (!why.empty()) *error += ": " + why;
  } else {
    *error = Reason(output);
    // A child that failed without a word still yields a message.
    if (error->empty()) *error = "the figures' library failed";
  }
  ::unlink(name.c_str());
  return drawn;
}

}  // namespace micropinch
