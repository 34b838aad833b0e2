# Shared by the tests of the install: the build folder of the binary under test, and the
# install manifest that `cmake --install` and cpack write into it, kept as it was (it may
# list an earlier install that a user removes by it). Source it after common.bash.
BUILD=$(dirname "$BIN")
[ -f "$BUILD/cmake_install.cmake" ] || { echo "SKIP: $BUILD is no CMake build folder"; exit 77; }
manifest="$BUILD/install_manifest.txt"
if [ -e "$manifest" ]; then
  cp -p "$manifest" "$WORK/install_manifest.saved"
fi
restore_manifest() {
  if [ -e "$WORK/install_manifest.saved" ]; then
    cp -p "$WORK/install_manifest.saved" "$manifest"
  else
    rm -f "$manifest"
  fi
}
trap 'restore_manifest; cleanup' EXIT

# The options of the usage texts, the program's, fit's and plot's: --batch ... --version.
usage_options() {
  { "$BIN" --help; "$BIN" fit --help; "$BIN" plot --help; } | grep -oE -- '--[a-z][a-z-]*' | sort -u
}
