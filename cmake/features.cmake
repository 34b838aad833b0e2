# What the build needs and what it may leave out.
#
# Needed always: a C++20 compiler, libpng with zlib, GSL (its headers and library: the
# library is loaded when a fit begins) and nlohmann-json (header only). These make
# the batch mode and the scan, fit and merge commands.
#
# Each optional feature is AUTO (built where what it needs is found), ON (the configure
# fails without it) or OFF, and the configure says in one line what each one is:
#   MICROPINCH_TERMINAL  the interactive program's screen (ncurses)
#   MICROPINCH_WINDOW    the picture window (SDL2's headers; the library is loaded when a
#                        window opens)
#   MICROPINCH_TESTS     the unit and end-to-end tests (GoogleTest; X11 for the window's
#                        own test)
#   MICROPINCH_BENCH     the benchmarks (Google Benchmark)
# The Python module (MICROPINCH_PYTHON, python/CMakeLists.txt) and the Hershey fonts
# (MICROPINCH_FONT_DIR, read at run time) say their own line.

# micropinch_feature(NAME DESCRIPTION FOUND WHAT_IT_NEEDS WITHOUT_IT): settles the
# feature NAME (AUTO, ON or OFF) from whether its dependency was FOUND, sets
# MICROPINCH_HAVE_<NAME without the prefix> and says one line.
function(micropinch_feature name description found needs without)
  string(TOUPPER "${${name}}" wanted)
  string(REPLACE "MICROPINCH_" "" short "${name}")
  if(NOT wanted MATCHES "^(AUTO|ON|OFF|TRUE|FALSE|YES|NO|1|0)$")
    message(FATAL_ERROR "${name} is ${${name}}: give AUTO, ON or OFF")
  endif()
  if(wanted MATCHES "^(OFF|FALSE|NO|0)$")
    set(have OFF)
    message(STATUS "micropinch: ${description}: off (${name}=OFF); ${without}")
  elseif(found)
    set(have ON)
    message(STATUS "micropinch: ${description}: on")
  elseif(wanted STREQUAL "AUTO")
    set(have OFF)
    message(STATUS "micropinch: ${description}: off, ${needs} not found; ${without}")
  else()
    message(FATAL_ERROR "${name}=${${name}}, but ${needs} was not found")
  endif()
  set(MICROPINCH_HAVE_${short} ${have} PARENT_SCOPE)
endfunction()

set(MICROPINCH_TERMINAL AUTO CACHE STRING "The interactive program's screen, ncurses (AUTO, ON, OFF)")
set(MICROPINCH_WINDOW AUTO CACHE STRING "The picture window, SDL2's headers (AUTO, ON, OFF)")
set(MICROPINCH_TESTS AUTO CACHE STRING "The tests, GoogleTest (AUTO, ON, OFF)")
set(MICROPINCH_BENCH AUTO CACHE STRING "The benchmarks, Google Benchmark (AUTO, ON, OFF)")
foreach(feature TERMINAL WINDOW TESTS BENCH)
  set_property(CACHE MICROPINCH_${feature} PROPERTY STRINGS AUTO ON OFF)
endforeach()

find_package(PNG REQUIRED)
find_package(nlohmann_json 3.2 REQUIRED)
find_package(Threads REQUIRED)
# The fit's least squares (Debian's libgsl-dev): its headers only, since the library is
# loaded when a fit begins (host/gsl_library.h).
find_package(GSL 2.7 REQUIRED)

if(NOT MICROPINCH_TERMINAL MATCHES "^([Oo][Ff][Ff]|0|FALSE|NO)$")
  find_package(Curses QUIET)
endif()
micropinch_feature(MICROPINCH_TERMINAL "the interactive program's terminal (ncurses)"
  "${CURSES_FOUND}" "ncurses (libncurses-dev)"
  "the interactive program on a terminal says so and ends; --batch, scan, fit and merge work")

if(NOT MICROPINCH_WINDOW MATCHES "^([Oo][Ff][Ff]|0|FALSE|NO)$")
  find_package(SDL2 QUIET)
endif()
micropinch_feature(MICROPINCH_WINDOW "the picture window (SDL2)"
  "${SDL2_FOUND}" "SDL2's headers (libsdl2-dev)" "pictures are written as PNG files")

if(NOT MICROPINCH_TESTS MATCHES "^([Oo][Ff][Ff]|0|FALSE|NO)$")
  find_package(GTest QUIET)
endif()
micropinch_feature(MICROPINCH_TESTS "the tests (GoogleTest)"
  "${GTest_FOUND}" "GoogleTest (libgtest-dev libgmock-dev)" "no tests are built")
if(MICROPINCH_HAVE_TESTS AND MICROPINCH_HAVE_WINDOW)
  # The picture window's test reads the window back from the X server (under Xvfb).
  find_package(X11 QUIET)
  if(X11_FOUND)
    message(STATUS "micropinch: the picture window's test (X11): on")
  else()
    message(STATUS "micropinch: the picture window's test (X11): off, X11 (libx11-dev) not found")
  endif()
endif()

if(NOT MICROPINCH_BENCH MATCHES "^([Oo][Ff][Ff]|0|FALSE|NO)$")
  find_package(benchmark QUIET)
endif()
micropinch_feature(MICROPINCH_BENCH "the benchmarks (Google Benchmark)"
  "${benchmark_FOUND}" "Google Benchmark (libbenchmark-dev)" "no benchmarks are built")

# The Hershey fonts of the pictures' text, read when a picture first writes text; the
# command line's directory argument is looked in first. Without them a picture that
# writes text ends the program with the device's "Font file not found" error.
set(MICROPINCH_FONT_DIR /usr/share/hershey-fonts CACHE PATH
  "Where the program looks for the Hershey fonts (rowmans.jhf, rowmant.jhf) at run time")
if(EXISTS "${MICROPINCH_FONT_DIR}/rowmans.jhf" AND EXISTS "${MICROPINCH_FONT_DIR}/rowmant.jhf")
  message(STATUS "micropinch: the pictures' fonts: ${MICROPINCH_FONT_DIR}")
else()
  message(STATUS "micropinch: the pictures' fonts: not in ${MICROPINCH_FONT_DIR} here "
    "(hershey-fonts-data); pictures with text need rowmans.jhf and rowmant.jhf there "
    "when the program runs, or in the directory of its command line")
endif()

# Sources of the features left out, as regular expressions on their paths.
set(MICROPINCH_LEFT_OUT)
if(NOT MICROPINCH_HAVE_TERMINAL)
  list(APPEND MICROPINCH_LEFT_OUT "/host/terminal(_test)?\\.cpp$")
else()
  list(APPEND MICROPINCH_LEFT_OUT "/host/terminal_absent\\.cpp$")
endif()
if(NOT MICROPINCH_HAVE_WINDOW)
  list(APPEND MICROPINCH_LEFT_OUT "/host/sdl_library(_test)?\\.cpp$"
    "/graphics/sdl_window(_test)?\\.cpp$" "/graphics/sdl_key_map(_test)?\\.cpp$")
elseif(NOT X11_FOUND)
  list(APPEND MICROPINCH_LEFT_OUT "/graphics/sdl_window_test\\.cpp$")
endif()
