#!/usr/bin/env bash
# The program built from source where only its required dependencies are installed: a
# minimal Debian 12 made by debootstrap with g++, cmake, make, libpng-dev, zlib1g-dev,
# libgsl-dev and nlohmann-json3-dev (and what these need), no ncurses, SDL2, Hershey
# fonts, GoogleTest, Google Benchmark, pybind11, numpy or X11. The source (the files git
# knows in this checkout, as they stand) is configured there with the defaults, which
# must say that each optional feature is off, and built; its batch runs, scan, fit and
# merge give the same bytes as the program under test here. On a terminal its
# interactive program says that it was built without one and ends; pictures without
# the font files are not written, with the device's error and exit status 3, and with
# the fonts given they are the same bytes.
#
# The root that debootstrap makes on the first run, from Debian's mirror (or
# MICROPINCH_DEBIAN_MIRROR), is kept as a tar file under MICROPINCH_DEBOOTSTRAP_CACHE
# (default /var/cache/micropinch-e2e); later runs unpack it without the mirror. Needs
# root (chroot); without it, or without both the mirror and the tar file, it is skipped
# with the reason.
source "$(dirname "$0")/common.bash"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: making a Debian root and entering it needs root"; exit 77; }
for tool in debootstrap chroot git script; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (debootstrap, git, bsdutils)"; exit 77; }
done
[ -r /usr/share/hershey-fonts/rowmans.jhf ] ||
  { echo "SKIP: the pictures here need the Hershey fonts (hershey-fonts-data)"; exit 77; }
MIRROR=${MICROPINCH_DEBIAN_MIRROR:-http://deb.debian.org/debian}
CACHE=${MICROPINCH_DEBOOTSTRAP_CACHE:-/var/cache/micropinch-e2e}
PACKAGES=g++,cmake,make,libpng-dev,zlib1g-dev,libgsl-dev,nlohmann-json3-dev
SOURCE=$MICROPINCH_SOURCE_DIR
root="$WORK/root"

# The root is only ever a plain folder: nothing is mounted in it that removing $WORK
# would reach through.
trap 'umount "$root/proc" 2> /dev/null || true; cleanup' EXIT

# The finished root is kept as a tar file: unpacking it takes seconds where installing
# the packages takes minutes.
cached="$CACHE/bookworm-minbase-$(echo "$PACKAGES" | md5sum | cut -c1-12).tar"
made=""
mkdir -p "$root"
if [ ! -s "$cached" ] || ! tar -x -f "$cached" -C "$root" 2> "$WORK/untar.txt"; then
  rm -rf "$root"
  if ! debootstrap --variant=minbase --include="$PACKAGES" bookworm "$root" "$MIRROR" \
      > "$WORK/debootstrap.txt" 2>&1; then
    echo "SKIP: debootstrap could not make a Debian 12 from $MIRROR: $(tail -n 1 "$WORK/debootstrap.txt")"
    exit 77
  fi
  rm -rf "$root"/var/cache/apt/archives/*.deb
  mkdir -p "$CACHE"
  tar -c -f "$cached.part" -C "$root" . && mv "$cached.part" "$cached" || rm -f "$cached.part"
  made=" from $MIRROR (kept in $cached)"
fi
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LC_ALL=C.UTF-8 /bin/bash -c "$1"; }
for absent in /usr/include/curses.h /usr/include/SDL2 /usr/share/hershey-fonts /usr/include/gtest \
    /usr/include/benchmark /usr/include/pybind11 /usr/include/X11 /usr/bin/python3; do
  [ ! -e "$root$absent" ] || fail "the minimal root has $absent"
done

# The source as this checkout has it, with what is not yet committed.
mkdir "$root/src"
git -C "$SOURCE" ls-files -z --cached --others --exclude-standard |
  (cd "$SOURCE" && xargs -0 tar -c --no-recursion -f - 2> /dev/null) | tar -x -C "$root/src" ||
  { fail "the source could not be copied from $SOURCE"; finish; }
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
if ! in_root "cmake -S /src -B /build -DMICROPINCH_WERROR=ON > /configure.txt 2>&1 &&
    cmake --build /build -j $jobs > /build.txt 2>&1"; then
  tail -n 30 "$root/configure.txt" "$root/build.txt" >&2
  fail "the minimal build failed"
  finish
fi
# Each optional feature is off with its line; the fonts are not there.
for line in "the interactive program's terminal (ncurses): off, ncurses (libncurses-dev) not found" \
    "the picture window (SDL2): off, SDL2's headers (libsdl2-dev) not found" \
    "the tests (GoogleTest): off, GoogleTest (libgtest-dev libgmock-dev) not found" \
    "the benchmarks (Google Benchmark): off, Google Benchmark (libbenchmark-dev) not found" \
    "the figures (PLplot): off, PLplot (libplplot-dev plplot-driver-cairo) not found; fit --plot, scan --plot and plot are refused" \
    "the pictures' fonts: not in /usr/share/hershey-fonts here" \
    "The Python module is not built"; do
  grep -qF -- "$line" "$root/configure.txt" || fail "the configure did not say: $line"
done

# The same commands here and there, in folders of the same names.
example=examples/iron-vacuum-spark/setup41.pz
fit_example=examples/fit-deuterium-focus
commands="set -u
  mkdir -p batch pictures fit figure scan && cp \$SOURCE/$example batch/ && cp \$SOURCE/$example pictures/
  cp \$SOURCE/$fit_example/setup41.pz \$SOURCE/$fit_example/trace.csv fit/ && cp batch/setup41.pz scan/
  cp \$SOURCE/$fit_example/setup41.pz \$SOURCE/$fit_example/trace.csv figure/
  (cd batch && \$MP --batch setup41.pz --csv run.csv > transcript.txt 2> errors.txt; echo \$? > rc)
  (cd pictures && \$MP --batch setup41.pz --plots pics \$FONTS > transcript.txt 2> errors.txt; echo \$? > rc)
  (cd fit && \$MP fit setup41.pz --trace trace.csv --free L --free P --output fitted.pz \
    --report report.json > out.txt 2> err.txt; echo \$? > rc)
  (cd figure && \$MP fit setup41.pz --trace trace.csv --free L --free P --output fitted.pz \
    --report report.json --plot fit.png > out.txt 2> err.txt; echo \$? > rc)
  cd scan
  grid='--vary P=1:3:5 --vary L=20:40:3'
  \$MP scan setup41.pz \$grid --jobs 3 --output whole.csv 2> whole.err; echo \$? > whole.rc
  \$MP scan setup41.pz \$grid --shard 1/2 --output part-1.csv 2> part-1.err
  \$MP scan setup41.pz \$grid --shard 2/2 --output part-2.csv 2> part-2.err
  \$MP merge part-2.csv part-1.csv --output merged.csv 2> merge.err; echo \$? > merge.rc"
mkdir "$WORK/here" "$root/there"
(cd "$WORK/here" && SOURCE=$SOURCE MP=$BIN FONTS="" bash -c "$commands") ||
  fail "the commands here failed"
printf '%s\n' "$commands" > "$root/commands.sh"
in_root "cd /there && SOURCE=/src MP=/build/micropinch FONTS='' bash /commands.sh" ||
  fail "the commands in the minimal root failed"

# Without the fonts the pictures cannot be drawn: the run is whole, its pictures are
# not, and exit status 3 and the device's error say so.
there=$root/there
fonts_error="BGI Error: Font file not found (rowmant.jhf not readable in /usr/share/hershey-fonts)"
[ "$(cat "$there/pictures/rc")" = 3 ] || fail "pictures without fonts: exit status $(cat "$there/pictures/rc")"
grep -qxF "micropinch: The plots cannot be shown: $fonts_error" "$there/pictures/errors.txt" ||
  fail "pictures without fonts: $(cat "$there/pictures/errors.txt")"
cmp -s "$WORK/here/pictures/transcript.txt" "$there/pictures/transcript.txt" ||
  fail "the transcript of the run without fonts differs"
# Without PLplot there is no figures' plug-in: the fit's figure is refused in one line,
# exit status 3, and the fit's files, all or none, are none.
check_fit_without_figures() {
  [ "$(cat "$there/figure/rc")" = 3 ] || fail "the fit's figure without PLplot: exit status $(cat "$there/figure/rc")"
  grep -qF "micropinch: cannot write the figure fit.png: cannot load the figures' library" \
    "$there/figure/err.txt" || fail "the fit's figure without PLplot: $(cat "$there/figure/err.txt")"
  for f in fit.png report.json fitted.pz; do
    [ ! -e "$there/figure/$f" ] || fail "$f written beside a figure that could not be"
  done
}
check_fit_without_figures
# Everything else is the same bytes.
diff -r -x pictures -x figure "$WORK/here" "$there" > "$WORK/diff.txt" ||
  fail "the minimal build's outputs differ: $(head -5 "$WORK/diff.txt")"
cmp -s "$WORK/here/fit/report.json" "$there/fit/report.json" || fail "the fit's report differs"
cmp -s "$WORK/here/fit/fitted.pz" "$there/fit/fitted.pz" || fail "the fitted setup differs"
cmp -s "$WORK/here/scan/whole.csv" "$there/scan/merged.csv" || fail "the merged scan is not the whole one"
[ "$(cat "$there/scan/merge.rc")" = 0 ] || fail "the merge failed: $(cat "$there/scan/merge.err")"

# With the fonts given (the directory of the command line, or the folder the build
# looks in) the pictures are the same bytes too.
mkdir -p "$root/fonts" "$root/usr/share/hershey-fonts"
cp /usr/share/hershey-fonts/rowman[st].jhf "$root/fonts/"
cp /usr/share/hershey-fonts/rowman[st].jhf "$root/usr/share/hershey-fonts/"
rm -rf "$there"
mkdir "$there"
in_root "cd /there && SOURCE=/src MP=/build/micropinch FONTS=/fonts bash /commands.sh" ||
  fail "the commands with the fonts failed"
diff -r -x figure "$WORK/here" "$there" > "$WORK/diff.txt" ||
  fail "the minimal build's outputs with fonts differ: $(head -5 "$WORK/diff.txt")"
check_fit_without_figures
[ "$(ls "$there/pictures/pics" | grep -c '\.png$')" = 12 ] || fail "pictures: $(ls "$there/pictures/pics")"

# The interactive program on a terminal: one line, exit status 1, the terminal untouched.
code=0
(cd "$there" && TERM=xterm script -qec "chroot $root /build/micropinch" /dev/null) \
  > "$WORK/interactive.txt" 2>&1 || code=$?
[ "$code" = 1 ] || fail "the interactive program without a terminal: exit status $code"
grep -qF "micropinch: this program was built without a terminal (ncurses), so its menu cannot run here; --batch, scan, fit and merge work without one" \
  "$WORK/interactive.txt" || fail "the interactive program said: $(cat "$WORK/interactive.txt")"
[ ! -e "$root/setup41.pz" ] || fail "the interactive program without a terminal wrote its setup"
echo "debootstrap$made, build and runs done"
finish
