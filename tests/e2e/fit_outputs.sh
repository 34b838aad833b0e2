#!/usr/bin/env bash
# micropinch fit's inputs and outputs: a folder where a file is read is refused with the
# system's words (exit 2); every output that would be an input (by its name, another
# spelling, a symbolic or a hard link) or another output, a repeated option and an empty
# name are refused with exit 2 and leave the inputs as they were; the outputs are all
# written or none: a picture that cannot be written (a full disk) leaves the old one and
# writes none of the others, a picture that is a named pipe nobody reads fails at once,
# and SIGINT or SIGTERM sent at many moments of a short fit either end it with 130/143
# and nothing written, or come too late and it ends with 0 and all three written; --show
# with a display that does not answer says so and ends.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/fit_common.bash"
EXAMPLE="$MICROPINCH_SOURCE_DIR/examples/fit-deuterium-focus"
cd "$WORK"

fresh() { cp "$EXAMPLE/setup41.pz" "$EXAMPLE/trace.csv" .; }
fresh
mkdir folder
QUICK=(--trace trace.csv --free L --starts 1 --jobs 1 --window :1.5)

# A folder read as the trace or as the setup.
fit --trace folder --free L
[ "$code" = 2 ] || fail "a folder as the trace: exit code $code: $(cat fit.err)"
grep -qxF "micropinch: cannot read the trace folder: Is a directory" fit.err ||
  fail "a folder as the trace said: $(cat fit.err)"
fit folder "${QUICK[@]}"
[ "$code" = 2 ] || fail "a folder as the setup: exit code $code: $(cat fit.err)"
grep -qxF "micropinch: cannot read the setup folder: Is a directory" fit.err ||
  fail "a folder as the setup said: $(cat fit.err)"

# Outputs that are inputs or each other, repeated options, empty names: each refused
# with exit 2 and a line that names the clash; the setup and the trace stay as they were.
ln -s trace.csv trace-link.csv
ln trace.csv trace-hard.csv
ln -s setup41.pz setup-link.pz
cases=(
  "--report trace.csv|--report trace.csv is the trace trace.csv"
  "--plot trace.csv|--plot trace.csv is the trace trace.csv"
  "--output trace.csv|--output trace.csv is the trace trace.csv"
  "--output ./trace.csv|--output ./trace.csv is the trace trace.csv"
  "--output trace-link.csv|--output trace-link.csv is the trace trace.csv"
  "--report trace-hard.csv|--report trace-hard.csv is the trace trace.csv"
  "--report setup41.pz|--report setup41.pz is the setup setup41.pz"
  "--plot setup-link.pz|--plot setup-link.pz is the setup setup41.pz"
  "--output x --report x|--report x is --output x"
  "--output x --plot ./sub/../x|--plot ./sub/../x is --output x"
  "--output a.pz --output b.pz|--output is given twice"
  "--report a.json --report b.json|--report is given twice"
  "--trace trace.csv|--trace is given twice"
)
mkdir sub
for c in "${cases[@]}"; do
  read -r -a args <<< "${c%|*}"
  fit "${QUICK[@]}" "${args[@]}"
  [ "$code" = 2 ] || fail "${c%|*}: exit code $code, expected 2"
  grep -qF -- "${c#*|}" fit.err || fail "${c%|*} said: $(head -1 fit.err)"
  cmp -s trace.csv "$EXAMPLE/trace.csv" || { fail "${c%|*} changed the trace"; fresh; }
  cmp -s setup41.pz "$EXAMPLE/setup41.pz" || { fail "${c%|*} changed the setup"; fresh; }
  for f in x a.pz b.pz a.json b.json; do [ ! -e "$f" ] || fail "${c%|*} wrote $f"; done
done
for option in --output --report --plot; do
  fit "${QUICK[@]}" "$option" ""
  [ "$code" = 2 ] || fail "$option '': exit code $code, expected 2"
  grep -qF -- "$option needs a file name" fit.err || fail "$option '' said: $(head -1 fit.err)"
done
fit --set t0=0 --synthetic-trace setup41.pz
[ "$code" = 2 ] || fail "--synthetic-trace over the setup: exit code $code"
cmp -s setup41.pz "$EXAMPLE/setup41.pz" || { fail "--synthetic-trace replaced the setup"; fresh; }

# A full disk (files may not grow beyond 4 KiB): the picture cannot be written, the old
# one stays whole, the other outputs are not written, exit code 3 with the reason.
printf 'old picture' > old.png
cp old.png kept.png
(trap '' XFSZ; ulimit -f 4; exec "$BIN" fit "${QUICK[@]}" --plot old.png --report full.json \
  --output full.pz > fit.out 2> fit.err) && code=0 || code=$?
[ "$code" = 3 ] || fail "a full disk: exit code $code, expected 3: $(cat fit.err)"
grep -qF "cannot write the figure old.png: " fit.err || fail "a full disk said: $(cat fit.err)"
cmp -s kept.png old.png || fail "a full disk left a torn picture of $(stat -c %s old.png) bytes"
[ ! -e full.json ] && [ ! -e full.pz ] || fail "a full disk wrote the other outputs"
[ -z "$(ls | grep '\.new-')" ] || fail "a full disk left a temporary: $(ls | grep '\.new-')"

# A named pipe that no program reads, as the picture: refused at once, not waited for.
mkfifo pipe.png
code=0
timeout -k 5 20 "$BIN" fit "${QUICK[@]}" --plot pipe.png > fit.out 2> fit.err || code=$?
[ "$code" = 3 ] || fail "--plot to a pipe without a reader: exit code $code, expected 3"
grep -qF "cannot write the figure pipe.png: no program is reading from it" fit.err ||
  fail "--plot to a pipe without a reader said: $(cat fit.err)"

# --show with a display that is named but does not answer (no X server behind it): no
# window nobody sees waited on, but a line that says so, and the fit ends.
code=0
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$((4000 + $$ % 1000))" \
  timeout -k 5 30 "$BIN" fit "${QUICK[@]}" --show > fit.out 2> fit.err || code=$?
[ "$code" = 0 ] || fail "--show without an answering display: exit code $code: $(tail -1 fit.err)"
grep -q -- "--show: there is no picture window here (the display :[0-9]* does not answer" fit.err ||
  fail "--show without an answering display said: $(tail -1 fit.err)"

# Signals at many moments of a short fit (its whole run takes some milliseconds): the
# three outputs are all written (exit 0) or none is (130 after SIGINT, 143 after SIGTERM).
printf 'before' > before
for f in s.pz s.json s.png; do cp before "$f"; done
written=0 stopped=0 signals=(INT TERM)
line=$(printf '%s' "$BIN" fit "${QUICK[@]}" --output s.pz --report s.json --plot s.png)
for round in $(seq 200); do
  sig=${signals[$((round % 2))]}
  "$BIN" fit "${QUICK[@]}" --output s.pz --report s.json --plot s.png > /dev/null 2> sig.err &
  pid=$!
  sleep "$(printf '0.%03d' $((RANDOM % 30)))"
  # Only while the number is still this fit's: one that has ended may have been reaped
  # and its number given to a program of another test.
  [ "$(tr -d '\0' < "/proc/$pid/cmdline" 2> /dev/null)" != "$line" ] || kill -"$sig" "$pid" 2> /dev/null || true
  code=0
  wait "$pid" || code=$?
  new=0
  for f in s.pz s.json s.png; do cmp -s before "$f" || new=$((new + 1)); done
  case "$code" in
    0)
      [ "$new" = 3 ] || fail "round $round: exit 0 with $new of 3 outputs written"
      written=$((written + 1))
      ;;
    130 | 143)
      [ "$code" = "$([ "$sig" = INT ] && echo 130 || echo 143)" ] || fail "round $round: SIG$sig gave $code"
      [ "$new" = 0 ] || fail "round $round: exit $code with $new of 3 outputs written"
      grep -q "nothing written" sig.err || [ ! -s sig.err ] || fail "round $round said: $(cat sig.err)"
      stopped=$((stopped + 1))
      ;;
    *) fail "round $round: SIG$sig gave exit code $code: $(cat sig.err)" ;;
  esac
  [ "$new" = 0 ] || for f in s.pz s.json s.png; do cp before "$f"; done
done
[ -z "$(ls | grep '\.new-')" ] || fail "the signals left temporaries: $(ls | grep '\.new-')"
echo "signals: $written fits written, $stopped stopped"

finish
