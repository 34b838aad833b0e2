#!/usr/bin/env bash
# What a batch run asks of the operating system for each table row, traced with strace:
# the row's line on standard output and its block in the results file (or the printer's
# spool file), one write each, and nothing else; the file is opened and its name looked
# up once for the run. Exits 77 (a skip) without strace or in a sanitizer build.
source "$(dirname "$0")/common.bash"
command -v strace >/dev/null 2>&1 || { echo "SKIPPED: strace is not installed"; exit 77; }
# A sanitizer's run time makes system calls of its own now and then (a mapping for its
# shadow memory as the heap grows), so the counts are only the program's own without it.
# (ldd's whole output first: grep -q in a pipe ends before it and, under pipefail, the
# pipe's SIGPIPE would read as no match.)
if [[ "$(ldd "$BIN" 2>/dev/null)" == *libasan* ]]; then
  echo "SKIPPED: a sanitizer build makes system calls of its own"
  exit 77
fi
EXAMPLES="$MICROPINCH_SOURCE_DIR/examples"
OUT=17
IM=13
# The leak checker of a sanitizer build does not work under a tracer.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

rows_of() { grep -cE '^ ?[0-9]+\.[0-9]{6} [01]' "$1" || true; }
set_double() {
  perl -e 'print pack("d<", $ARGV[0])' "$3" | dd of="$1" bs=8 seek=$(($2 - 1)) conv=notrunc status=none
}

# A batch run of the deuterium focus in folder $1 with output mode $2 and im $3, traced
# when $4 is "traced" (into $1/trace.txt).
run() {
  local dir="$WORK/$1"
  mkdir -p "$dir"
  cp "$EXAMPLES/deuterium-focus/setup41.pz" "$dir/"
  set_double "$dir/setup41.pz" $OUT "$2"
  set_double "$dir/setup41.pz" $IM "$3"
  local tracer=()
  [ "$4" = traced ] && tracer=(strace -o trace.txt)
  (cd "$dir" && "${tracer[@]}" "$BIN" --batch > transcript.txt 2> errors.txt) ||
    fail "$1: the run failed: $(cat "$dir/errors.txt")"
  if [ "$4" = traced ]; then
    [ -s "$dir/trace.txt" ] || fail "$1: strace wrote no trace (is tracing allowed here?)"
  fi
}

calls() { grep -cvE '^\+\+\+|^---' "$WORK/$1/trace.txt"; }

for mode in 3 2; do
  file=$([ "$mode" = 3 ] && echo PZ41.OUT || echo LPT1.PRN)
  for im in 10 5; do
    name="$file-im$im"
    dir="$WORK/$name"
    run "$name-reference" "$mode" "$im" plain
    run "$name" "$mode" "$im" traced
    rows=$(rows_of "$dir/transcript.txt")
    [ "$rows" -ge 20 ] || fail "$name: only $rows rows"
    opens=$(grep -cE "^open(at)?\(.*\"$file\"" "$dir/trace.txt" || true)
    [ "$opens" = 1 ] || fail "$name: $file opened $opens times, not once for the run"
    fd=$(grep -E "^open(at)?\(.*\"$file\"" "$dir/trace.txt" | head -1 | sed 's/.*= //')
    writes=$(grep -cE "^write\($fd," "$dir/trace.txt" || true)
    # A block for each row, the listing's and the summary's.
    [ "$writes" = $((rows + 2)) ] || fail "$name: $writes writes to $file for $rows rows"
    named=$(grep -c "\"$file\"" "$dir/trace.txt" || true)
    [ "$named" -le 2 ] || fail "$name: $named calls name $file, not one or two for the run"
    cmp -s "$dir/$file" "$WORK/$name-reference/$file" ||
      fail "$name: $file differs from the run without strace"
    cmp -s "$dir/transcript.txt" "$WORK/$name-reference/transcript.txt" ||
      fail "$name: the transcript differs from the run without strace"
  done
  # Twice the rows cost two calls a row more, a write to standard output and one to
  # the file: all else is the same for both runs.
  more_rows=$(($(rows_of "$WORK/$file-im5/transcript.txt") - $(rows_of "$WORK/$file-im10/transcript.txt")))
  more_calls=$(($(calls "$file-im5") - $(calls "$file-im10")))
  [ "$more_calls" = $((2 * more_rows)) ] ||
    fail "$file: $more_rows rows more cost $more_calls system calls more, not $((2 * more_rows))"
done

finish
