#!/usr/bin/env bash
# The Debian package on a fresh Debian: a minimal Debian 12 made by debootstrap in a
# temporary folder, the package installed there by apt-get with what it declares it needs
# (nothing else is installed), and the installed program, its examples, fonts and Python
# module used there: a batch run with its pictures gives the transcript of the built
# program, a fit runs (its optimizer is loaded only then), and the module runs an
# example. Needs root (chroot) and Debian's mirror; without either it is skipped with
# the reason.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/install_common.bash"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: making a Debian root and entering it needs root"; exit 77; }
for tool in cpack debootstrap chroot; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (cmake, debootstrap)"; exit 77; }
done
if grep -q '^MICROPINCH_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  echo "SKIP: a sanitizer build's package needs the sanitizers' run time, which it does not declare"
  exit 77
fi
MIRROR=${MICROPINCH_DEBIAN_MIRROR:-http://deb.debian.org/debian}

(cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/package" > cpack.txt 2>&1) \
  || { cat "$WORK/cpack.txt" >&2; fail "cpack failed"; finish; }
debs=("$WORK"/package/micropinch_*.deb)
[ -s "${debs[0]}" ] || { fail "no package: ${debs[*]}"; finish; }

root="$WORK/root"
if ! debootstrap --variant=minbase bookworm "$root" "$MIRROR" > "$WORK/debootstrap.txt" 2>&1; then
  echo "SKIP: debootstrap could not make a Debian 12 from $MIRROR: $(tail -1 "$WORK/debootstrap.txt")"
  exit 77
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "${debs[0]}" "$root/tmp/micropinch.deb"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive /bin/bash -c "$1"; }

if ! in_root 'apt-get update -qq' > "$WORK/update.txt" 2>&1; then
  echo "SKIP: apt-get in the new root cannot reach $MIRROR: $(tail -1 "$WORK/update.txt")"
  exit 77
fi
if ! in_root 'apt-get install -y -qq --no-install-recommends /tmp/micropinch.deb' > "$WORK/apt.txt" 2>&1; then
  # A mirror that stops answering half-way is no fault of the package's.
  if grep -qE '^(E|W): (Failed to fetch|Unable to fetch)|Temporary failure resolving|Could not connect' "$WORK/apt.txt"; then
    echo "SKIP: the mirror $MIRROR stopped answering: $(grep -m1 -E 'fetch|resolving|connect' "$WORK/apt.txt")"
    exit 77
  fi
  tail -20 "$WORK/apt.txt" >&2
  fail "the package did not install on a fresh Debian"
  finish
fi

# The installed program on an installed example, its pictures drawn with the fonts the
# package brought; the transcript is the built program's.
example=/usr/share/micropinch/examples/iron-vacuum-spark/setup41.pz
in_root "mkdir /tmp/run && cd /tmp/run && micropinch --batch $example --plots pictures > transcript.txt" \
  || fail "the installed program ended with $?"
mkdir "$WORK/here"
(cd "$WORK/here" && "$BIN" --batch "$MICROPINCH_SOURCE_DIR/examples/iron-vacuum-spark/setup41.pz" \
  > transcript.txt)
cmp -s "$root/tmp/run/transcript.txt" "$WORK/here/transcript.txt" \
  || fail "the installed program's transcript differs: $(diff "$root/tmp/run/transcript.txt" "$WORK/here/transcript.txt" | head -5)"
pictures=$(ls "$root/tmp/run/pictures" 2> /dev/null | grep -c '\.png$')
[ "$pictures" = 12 ] || fail "the installed program wrote $pictures pictures, not 12"

# The fit, whose optimizer is loaded when it begins, on the installed example trace.
fit_example=/usr/share/micropinch/examples/fit-deuterium-focus
in_root "cd /tmp/run && micropinch fit $fit_example/setup41.pz --trace $fit_example/trace.csv --free L --free P > fit.txt 2>&1" \
  || fail "the installed fit failed: $(tail -3 "$root/tmp/run/fit.txt")"
grep -q '^RMS ' "$root/tmp/run/fit.txt" || fail "the installed fit gave no RMS: $(head -5 "$root/tmp/run/fit.txt")"

if [ -d "$BUILD/python/micropinch" ]; then
  stop=$(in_root "python3 -c 'import micropinch; print(micropinch.run(micropinch.load_setup(\"$example\")).stop)'" 2>&1) \
    || fail "the installed Python module failed: $stop"
  [ "$stop" = "T > 50 keV" ] || fail "the installed module's run stopped at: $stop"
fi
finish
