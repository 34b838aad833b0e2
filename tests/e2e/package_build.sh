#!/usr/bin/env bash
# cpack -G DEB in a build folder where nothing is built yet builds only what the package
# holds: the program, its manual page (and the Python module, left out here to keep the
# test short), not the unit tests, the benchmarks or the tools, which the install step
# of CPack's own would build first as the whole tree. Configures and builds into a
# temporary folder (about 45 s of 6 compile jobs).
source "$(dirname "$0")/common.bash"
for tool in cmake cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (cmake, dpkg-dev)"; exit 77; }
done
fresh="$WORK/build"
cmake -S "$MICROPINCH_SOURCE_DIR" -B "$fresh" -DMICROPINCH_PYTHON=OFF > "$WORK/configure.txt" 2>&1 ||
  { tail -n 20 "$WORK/configure.txt" >&2; fail "the configure failed"; finish; }
cmake --build "$fresh" --target help > "$WORK/targets.txt" 2>&1
grep -q micropinch_tests "$WORK/targets.txt" ||
  { echo "SKIP: without GoogleTest there are no tests that the package could build"; exit 77; }
(cd "$WORK" && CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6} \
  cpack -G DEB --config "$fresh/CPackConfig.cmake" -B "$WORK/package" > cpack.txt 2>&1) ||
  { tail -n 20 "$WORK/cpack.txt" >&2; fail "cpack failed"; finish; }
debs=("$WORK"/package/micropinch_*.deb)
[ -s "${debs[0]}" ] || fail "no package: ${debs[*]}"
dpkg-deb -c "${debs[0]}" | awk '{print $NF}' | grep -qxF ./usr/bin/micropinch || fail "the package lacks the program"
[ -x "$fresh/micropinch" ] || fail "the program was not built"
for target in micropinch_tests micropinch_bench exp_check step_chain print_line; do
  [ ! -e "$fresh/$target" ] || fail "cpack built $target, which the package does not hold"
done
objects=$(find "$fresh/CMakeFiles/micropinch_tests.dir" "$fresh/CMakeFiles/mp_test_support.dir" \
  -name '*.o' 2> /dev/null | wc -l)
[ "$objects" = 0 ] || fail "cpack compiled $objects files of the tests"
finish
