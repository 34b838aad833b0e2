#!/usr/bin/env bash
# cpack -G DEB: the Debian package holds the program, the manual page, the examples, the
# README with its guide and the Python module under /usr, declares what they need, and its
# program runs from the unpacked files.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/install_common.bash"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (cmake, dpkg-dev)"; exit 77; }
done

(cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/package" > cpack.txt 2>&1) \
  || { cat "$WORK/cpack.txt" >&2; fail "cpack failed"; finish; }
debs=("$WORK"/package/micropinch_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -s "${debs[0]}" ] || { fail "no package: ${debs[*]}"; finish; }
deb=${debs[0]}

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = micropinch ] || fail "Package is $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
[ -n "$(field Version)" ] || fail "no Version"
depends=$(field Depends)
for dependency in libc6 libsdl2-2.0-0 libgsl27 hershey-fonts-data plplot-driver-cairo libplplotcxx15; do
  grep -qE "(^|, )$dependency( |,|$)" <<< "$depends" || fail "Depends lacks $dependency: $depends"
done
if [ -d "$BUILD/python/micropinch" ]; then
  for dependency in python3-numpy python3 libstdc\\+\\+6; do
    grep -qE "(^|, )$dependency( |,|$)" <<< "$depends" || fail "Depends lacks $dependency: $depends"
  done
fi

# The contents.
dpkg-deb -c "$deb" | awk '{print $NF}' > "$WORK/contents.txt"
for path in ./usr/bin/micropinch ./usr/lib/micropinch/libmicropinch-figures.so \
    ./usr/share/man/man1/micropinch.1.gz \
    ./usr/share/micropinch/examples/deuterium-focus/setup41.pz ./usr/share/doc/micropinch/copyright \
    ./usr/share/doc/micropinch/README.md ./usr/share/doc/micropinch/doc/session.md; do
  grep -qxF "$path" "$WORK/contents.txt" || fail "the package lacks $path"
done
if [ -d "$BUILD/python/micropinch" ]; then
  grep -qxF ./usr/lib/python3/dist-packages/micropinch/__init__.py "$WORK/contents.txt" \
    || fail "the package lacks the Python module"
  grep -qE '^\./usr/lib/python3/dist-packages/micropinch/_core\..*\.so$' "$WORK/contents.txt" \
    || fail "the package lacks the Python extension"
fi
grep -v '^\./usr/' "$WORK/contents.txt" | grep -vxF './' | grep . && fail "files outside /usr"

# The unpacked program runs an unpacked example.
dpkg-deb -x "$deb" "$WORK/unpacked"
mkdir "$WORK/run"
(cd "$WORK/run" && "$WORK/unpacked/usr/bin/micropinch" --batch \
  "$WORK/unpacked/usr/share/micropinch/examples/deuterium-focus/setup41.pz" > transcript.txt) \
  || fail "the unpacked program ended with $?"
grep -q "T > 50 keV" "$WORK/run/transcript.txt" || fail "the unpacked run did not stop at T > 50 keV"
finish
