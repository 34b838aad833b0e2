#!/usr/bin/env bash
# cmake --install into a temporary root (DESTDIR): the program, its manual page, the
# examples, the README with its guide and the Python module land under the prefix, and work
# from there.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/install_common.bash"
command -v man > /dev/null || { echo "SKIP: man (man-db) is not installed"; exit 77; }

prefix=/usr
DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix "$prefix" > "$WORK/install.txt"
root="$WORK/root$prefix"

# The program and the examples.
[ -x "$root/bin/micropinch" ] || fail "no program in bin/"
diff -r "$MICROPINCH_SOURCE_DIR/examples" "$root/share/micropinch/examples" \
  || fail "the installed examples differ from the source's"
[ -s "$root/share/doc/micropinch/copyright" ] || fail "no copyright file"
# The README and, beside it, the guide in doc/ that it links.
cmp -s "$MICROPINCH_SOURCE_DIR/README.md" "$root/share/doc/micropinch/README.md" \
  || fail "the installed README differs from the source's"
diff -r "$MICROPINCH_SOURCE_DIR/doc" "$root/share/doc/micropinch/doc" \
  || fail "the installed guide differs from the source's doc/"

# The installed program runs an installed example as the built one does.
example="$root/share/micropinch/examples/iron-vacuum-spark/setup41.pz"
for who in installed built; do
  mkdir "$WORK/$who"
  program="$root/bin/micropinch"
  [ "$who" = built ] && program="$BIN"
  (cd "$WORK/$who" && "$program" --batch "$example" --csv run.csv > transcript.txt 2> errors.txt) \
    || fail "$who: the batch run ended with $?"
done
grep -q "T > 50 keV" "$WORK/installed/transcript.txt" || fail "the installed run did not stop at T > 50 keV"
for f in transcript.txt run.csv PZ41.OUT; do
  cmp -s "$WORK/installed/$f" "$WORK/built/$f" || fail "$f of the installed program differs"
done

# The installed program draws a figure with its installed plug-in.
[ -f "$root/lib/micropinch/libmicropinch-figures.so" ] || fail "no figures' plug-in in lib/micropinch/"
(cd "$WORK/installed" && "$root/bin/micropinch" plot run.csv --columns radius_cm,current_A \
  --output run.png 2> plot-errors.txt) || fail "the installed program draws no figure: $(cat "$WORK/installed/plot-errors.txt")"
[ "$(head -c 4 "$WORK/installed/run.png" | od -An -c | tr -d ' ')" = "211PNG" ] \
  || fail "the installed program's figure is no PNG"

# The manual page: formats without a warning, and names every command, option,
# environment variable and exit code of the program.
page="$root/share/man/man1/micropinch.1.gz"
[ -s "$page" ] || fail "no manual page"
MANWIDTH=80 man -l "$page" > "$WORK/page.txt" 2> "$WORK/page-errors.txt" || fail "man -l failed"
MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null | grep . && fail "the manual page has warnings"
grep -q "^NAME" "$WORK/page.txt" && grep -q "micropinch - simulate" "$WORK/page.txt" \
  || fail "the manual page has no NAME line"
for word in $(usage_options) "micropinch scan" "micropinch merge" "micropinch fit" "micropinch plot" \
    "--shard slurm" MICROPINCH_PRINTER TERM SLURM_ARRAY_TASK_ID setup41.pz PZ41.OUT LPT1.PRN; do
  grep -qF -- "$word" "$WORK/page.txt" || fail "the manual page does not name $word"
done
for code in 0 1 2 3 4 130 143; do
  sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$WORK/page.txt" | grep -qE "^ +$code( |\$)" \
    || fail "the manual page's EXIT STATUS has no $code"
done

# The Python module, when the build made one, imported from the root.
if [ -d "$BUILD/python/micropinch" ]; then
  site="$root/lib/python3/dist-packages"
  python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
  PYTHONPATH="$site" "${python:-/usr/bin/python3}" - "$site" "$example" "$WORK/installed/run.csv" <<'PY' \
    || fail "the installed Python module does not run"
import sys, micropinch
site, example, table = sys.argv[1:]
assert micropinch.__file__.startswith(site), micropinch.__file__
run = micropinch.run(micropinch.load_setup(example))
with open(table) as f:
    lines = f.read().splitlines()
assert ",".join(run.rows) == lines[0], (list(run.rows), lines[0])
assert len(run.rows["time_us"]) == len(lines) - 1
assert run.stop == "T > 50 keV", run.stop
PY
fi
finish
