#pragma once

#include <nlopt.h>

#include <string>

namespace micropinch {

// The functions of NLopt that the fit calls, each under its name without the nlopt_
// prefix.
// clang-format off
#define MICROPINCH_NLOPT_FUNCTIONS(X)                                                \
  X(create) X(destroy) X(force_stop) X(optimize) X(set_ftol_rel) X(set_initial_step) \
  X(set_lower_bounds) X(set_maxeval) X(set_min_objective) X(set_upper_bounds)        \
  X(set_xtol_abs1)
// clang-format on

// NLopt as the fit uses it: loaded when the first fit begins, not when the program
// starts, so that every batch run and scan is spared the mapping and relocation of a
// library it never calls (Debian ships NLopt as a shared library only).
struct NloptLibrary {
#define MICROPINCH_NLOPT_POINTER(name) decltype(&::nlopt_##name) name = nullptr;
  MICROPINCH_NLOPT_FUNCTIONS(MICROPINCH_NLOPT_POINTER)
#undef MICROPINCH_NLOPT_POINTER
};

// The library (libnlopt.so.0, the one NLopt's development files link against), loaded
// at the first call, which may come from any thread; later calls return the same. Null
// when it cannot be loaded or lacks a function: *error then says why, in the loader's
// words.
const NloptLibrary* LoadNloptLibrary(std::string* error);

}  // namespace micropinch
