/*
 * Opens the NLopt shared library at run time and fills a table of function pointers from it. The
 * result, table or failure text, is kept for the life of the program, so a failed load is not
 * tried again.
 */
#include "host/nlopt_library.h"

#include <dlfcn.h>

#include <cstring>

namespace micropinch {

namespace {

constexpr const char* kNloptSoname = "libnlopt.so.0";

struct Loaded {
  NloptLibrary functions;
  std::string failure;  // empty when every function was found
};

Loaded Load() {
  Loaded loaded;
  // Never unloaded: a fit may run again.
  void* handle = ::dlopen(kNloptSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    loaded.failure = why ? why : std::string("cannot load ") + kNloptSoname;
    return loaded;
  }
  // Once a failure is set, the remaining look-ups return at once, so the message names the first
  // missing function.
  const auto resolve = [&](auto& function, const char* name) {
    if (!loaded.failure.empty()) return;
    void* symbol = ::dlsym(handle, name);
    if (!symbol) {
      loaded.failure = std::string(kNloptSoname) + " has no " + name;
      return;
    }
    // The address is copied as bytes rather than cast, which needs both pointers to be the same
    // size.
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);  // a function's address from dlsym
  };
// For create this becomes resolve(loaded.functions.create, "nlopt_create");
#define MICROPINCH_NLOPT_RESOLVE(name) resolve(loaded.functions.name, "nlopt_" #name);
  MICROPINCH_NLOPT_FUNCTIONS(MICROPINCH_NLOPT_RESOLVE)
#undef MICROPINCH_NLOPT_RESOLVE
  if (!loaded.failure.empty()) loaded.functions = NloptLibrary{};
  return loaded;
}

}  // namespace

const NloptLibrary* LoadNloptLibrary(std::string* error) {
  static const Loaded loaded = Load();  // once, whichever thread comes first
  if (!loaded.failure.empty()) {
    *error = loaded.failure;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace micropinch
