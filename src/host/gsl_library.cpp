/*
 * Binds the GSL functions and method tables that the fit calls while the program runs. Load opens
 * the shared library, fills a GslLibrary by expanding the header's name lists, and turns GSL's
 * error handler off last. LoadGslLibrary keeps that one result for the whole process and hands out
 * a pointer to it, or the text of the failure.
 */
#include "host/gsl_library.h"

#include <dlfcn.h>

#include <cstring>

namespace micropinch {

namespace {

constexpr const char* kGslSoname = "libgsl.so.27";

struct Loaded {
  GslLibrary functions;
  std::string failure;  // empty when every symbol was found
};

Loaded Load() {
  Loaded loaded;
  // Never unloaded: a fit may run again.
  void* handle = ::dlopen(kGslSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    loaded.failure = why ? why : std::string("cannot load ") + kGslSoname;
    return loaded;
  }
  // After one look-up has failed the later ones return null at once, so failure names the first
  // missing symbol.
  const auto symbol = [&](const char* name) -> void* {
    if (!loaded.failure.empty()) return nullptr;
    void* found = ::dlsym(handle, name);
    if (!found) loaded.failure = std::string(kGslSoname) + " has no " + name;
    return found;
  };
  const auto resolve = [&](auto& function, const char* name) {
    void* found = symbol(name);
    if (!found) return;
    static_assert(sizeof function == sizeof found);
    std::memcpy(&function, &found, sizeof function);  // a function's address from dlsym
  };
  // A table's symbol is the address of the library's pointer to it.
  const auto table = [&](auto& pointer, const char* name) {
    void* found = symbol(name);
    if (found) std::memcpy(&pointer, found, sizeof pointer);
  };
#define MICROPINCH_GSL_RESOLVE(name) resolve(loaded.functions.name, "gsl_multifit_nlinear_" #name);
  MICROPINCH_GSL_FUNCTIONS(MICROPINCH_GSL_RESOLVE)
#undef MICROPINCH_GSL_RESOLVE
#define MICROPINCH_GSL_RESOLVE_TABLE(type, name) \
  table(loaded.functions.name, "gsl_multifit_nlinear_" #name);
  MICROPINCH_GSL_TABLES(MICROPINCH_GSL_RESOLVE_TABLE)
#undef MICROPINCH_GSL_RESOLVE_TABLE
  decltype(&::gsl_set_error_handler_off) handlerOff = nullptr;
  resolve(handlerOff, "gsl_set_error_handler_off");
  if (!loaded.failure.empty()) {
    // A failed load leaves no half-filled set of pointers: all go back to null.
    loaded.functions = GslLibrary{};
    return loaded;
  }
  // Must stay behind the failure check: handlerOff is still null when its symbol was not found.
  handlerOff();
  return loaded;
}

}  // namespace

const GslLibrary* LoadGslLibrary(std::string* error) {
  // A failure is kept as well: later calls report the same text and do not try again.
  static const Loaded loaded = Load();  // once, whichever thread comes first
  if (!loaded.failure.empty()) {
    *error = loaded.failure;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace micropinch
