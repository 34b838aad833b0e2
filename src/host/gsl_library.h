#pragma once

#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>

#include <string>

namespace micropinch {

// The functions of GSL's nonlinear least squares that the fit calls, each under its
// name without the gsl_multifit_nlinear_ prefix.
// clang-format off
#define MICROPINCH_GSL_FUNCTIONS(X)                                          \
  X(alloc) X(default_parameters) X(free) X(init) X(iterate) X(position) X(test)
// The method tables GSL exports as pointers, under the same rule.
#define MICROPINCH_GSL_TABLES(X)                                             \
  X(gsl_multifit_nlinear_type, trust) X(gsl_multifit_nlinear_trs, trs_lm)    \
  X(gsl_multifit_nlinear_trs, trs_lmaccel) X(gsl_multifit_nlinear_trs, trs_dogleg) \
  X(gsl_multifit_nlinear_scale, scale_more) X(gsl_multifit_nlinear_scale, scale_levenberg) \
  X(gsl_multifit_nlinear_solver, solver_cholesky)
// clang-format on

// GSL as the fit uses it: loaded when the first fit begins, not when the program starts,
// so that every batch run and scan is spared the mapping and relocation of a library
// (and its CBLAS) that it never calls. Its error handler is turned off when it is loaded:
// GSL's own aborts the process, and the fit reads the status codes instead.
struct GslLibrary {
#define MICROPINCH_GSL_POINTER(name) decltype(&::gsl_multifit_nlinear_##name) name = nullptr;
  MICROPINCH_GSL_FUNCTIONS(MICROPINCH_GSL_POINTER)
#undef MICROPINCH_GSL_POINTER
#define MICROPINCH_GSL_TABLE(type, name) const type* name = nullptr;
  MICROPINCH_GSL_TABLES(MICROPINCH_GSL_TABLE)
#undef MICROPINCH_GSL_TABLE
};

// The library (libgsl.so.27, the one GSL's development files link against, which brings
// libgslcblas.so.0), loaded at the first call, which may come from any thread; later
// calls return the same. Null when it cannot be loaded or lacks a symbol: *error then
// says why, in the loader's words.
const GslLibrary* LoadGslLibrary(std::string* error);

}  // namespace micropinch
