# What `cmake --install` puts under the prefix (and DESTDIR), and the Debian package that
# `cpack -G DEB` makes of it:
#   bin/micropinch                                   the program
#   lib/micropinch/libmicropinch-figures.so          its figures' plug-in (PLplot)
#   share/man/man1/micropinch.1.gz                   its manual page
#   share/micropinch/examples/                       the example setups with their notes
#   share/doc/micropinch/README.md, copyright        the documentation and the licence
#   share/doc/micropinch/doc/*.md                    the guide that README.md links
#   lib/python3/dist-packages/micropinch/            the Python module, when it is built
include(GNUInstallDirs)

install(TARGETS micropinch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where host/figure_plugin.cpp looks for it: bin/../lib/micropinch.
if(TARGET micropinch_figures)
  install(TARGETS micropinch_figures LIBRARY DESTINATION lib/micropinch)
endif()

# Debian keeps its manual pages compressed; gzip -n leaves no time stamp, so the page
# is the same bytes on every build.
set(micropinch_man_page ${CMAKE_BINARY_DIR}/micropinch.1.gz)
add_custom_command(OUTPUT ${micropinch_man_page}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/man/micropinch.1 > ${micropinch_man_page}
  DEPENDS ${CMAKE_SOURCE_DIR}/man/micropinch.1
  VERBATIM)
add_custom_target(micropinch_man_page ALL DEPENDS ${micropinch_man_page})
install(FILES ${micropinch_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/micropinch/examples)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc FILES_MATCHING PATTERN "*.md")
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The Debian package. Its dependencies: the libraries the program, the figures' plug-in
# (PLplot, cairo) and the module link (dpkg-shlibdeps finds them), SDL2, which the
# program loads when a picture window opens, GSL, PLplot's cairo devices, which PLplot
# loads itself, the Hershey fonts of the pictures, and for the module numpy and the
# interpreter it was built for.
set(MICROPINCH_PACKAGE_MAINTAINER "micropinch developers" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME micropinch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "zero-dimensional model of a Z-pinch micropinch with radiative collapse")
set(CPACK_PACKAGE_DESCRIPTION
  "micropinch simulates the radial compression of a plasma column in a Z-pinch-like\n\
discharge: the column's motion, particle and energy balance, the ionization of a\n\
two-component gas and the discharge circuit, with bremsstrahlung and line radiation\n\
reduced where the plasma traps it. It has a text menu, a results table, result\n\
pictures, a batch mode, parameter scans and a Python module.")
set(CPACK_PACKAGE_CONTACT "${MICROPINCH_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without the debugging information of a RelWithDebInfo build (a third of the size).
set(CPACK_STRIP_FILES ON)
# Loaded when needed, so dpkg-shlibdeps cannot see them: SDL2 when a picture window opens,
# GSL (libgsl.so.27, with its CBLAS) when a fit begins, PLplot's pngcairo, svgcairo and
# pdfcairo devices (plplot-driver-cairo) when the plug-in draws a figure.
set(micropinch_depends "libsdl2-2.0-0, libgsl27, plplot-driver-cairo, hershey-fonts-data")
if(MICROPINCH_PYTHON_VERSION)
  # The module is built for one interpreter version, Debian's python3 of this release.
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" python_minor "${MICROPINCH_PYTHON_VERSION}")
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1" python_major "${python_minor}")
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" python_next "${python_minor}")
  math(EXPR python_next "${python_next} + 1")
  string(APPEND micropinch_depends ", python3 (>= ${python_minor}~), "
    "python3 (<< ${python_major}.${python_next}), python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-matplotlib")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${micropinch_depends}")
# The package holds the program of this build: with MICROPINCH_PGO its model is the
# profile-guided one (the same results, a faster step; bench/README.md).
if(NOT MICROPINCH_PGO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT MICROPINCH_SANITIZE)
  message(STATUS "The Debian package (cpack) of this build has the model without its profile; "
    "-DMICROPINCH_PGO=ON gives it the profile-guided model")
endif()
# The package's files are built by cmake/package_files.cmake.in, which builds only the
# targets they come from, in parallel (CMAKE_BUILD_PARALLEL_LEVEL, default every
# processor), and installs them; CPack's own install step is left out.
set(micropinch_package_targets micropinch micropinch_man_page)
if(TARGET micropinch_figures)
  list(APPEND micropinch_package_targets micropinch_figures)
endif()
if(TARGET micropinch_python)
  list(APPEND micropinch_package_targets micropinch_python micropinch_python_package)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_files.cmake.in
  ${CMAKE_BINARY_DIR}/package_files.cmake @ONLY)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_BINARY_DIR}/package_files.cmake)
set(CPACK_INSTALL_CMAKE_PROJECTS "")
include(CPack)

# The install tests install or package from the build folder, where cmake writes the
# install manifest.
if(MICROPINCH_HAVE_TESTS)
  set_tests_properties(e2e.install e2e.debian_package e2e.debian_fresh_install
    PROPERTIES RESOURCE_LOCK install_manifest)
  # Its first run makes a Debian root from the mirror (about 3 minutes); later ones
  # unpack the one it kept.
  set_tests_properties(e2e.debian_minimal_build PROPERTIES TIMEOUT 900)
endif()
