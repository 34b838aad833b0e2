#!/usr/bin/env bash
# What the program's stores do with the name they are given: the menu's "d" through a
# symbolic link to a file of mode 600, and a run's record (--csv FILE gives FILE.json) as
# a link, a named pipe with and without a reader and a device node. The name stays what
# it was; the file it leads to gets the bytes.
source "$(dirname "$0")/common.bash"
EXAMPLES="$MICROPINCH_SOURCE_DIR/examples"

# The menu's "d" saves the defaults through a link: the link stays, the file it leads
# to holds the 216 bytes and keeps its mode.
dir="$WORK/menu"
mkdir -p "$dir/saved"
cp "$EXAMPLES/deuterium-focus/setup41.pz" "$dir/saved/setup.pz"
chmod 600 "$dir/saved/setup.pz"
ln -s saved/setup.pz "$dir/setup41.pz"
(
  cd "$dir"
  (printf 'kd\n\n\n'
   for _ in $(seq 100); do grep -qs 'Want to see plots' out.txt && break; sleep 0.1; done
   printf 'n') | timeout 20 "$BIN" > out.txt 2> errors.txt
) || fail "menu: the session ended with $?"
grep -qE "The defaults were saved to .*/setup41\.pz\." "$dir/out.txt" || fail "menu: no save: $(head -c 600 "$dir/out.txt")"
[ -L "$dir/setup41.pz" ] || fail "menu: setup41.pz is no longer a link"
[ "$(readlink "$dir/setup41.pz")" = saved/setup.pz ] || fail "menu: the link leads elsewhere"
cmp -s "$dir/saved/setup.pz" "$EXAMPLES/deuterium-focus/setup41.pz" ||
  fail "menu: the saved setup differs from the one read"
[ "$(stat -c %a "$dir/saved/setup.pz")" = 600 ] ||
  fail "menu: the setup's mode is $(stat -c %a "$dir/saved/setup.pz"), not 600"
[ "$(ls "$dir/saved")" = setup.pz ] || fail "menu: files left beside the setup: $(ls "$dir/saved")"

# A batch run with --csv run.csv in a fresh folder; the exit code lands in DIR/code.
run_with_record() {
  local dir=$1 code=0
  (cd "$dir" && timeout 20 "$BIN" --batch --csv run.csv > transcript.txt 2> errors.txt) || code=$?
  echo "$code" > "$dir/code"
}
folder() {
  mkdir -p "$WORK/$1"
  cp "$EXAMPLES/iron-vacuum-spark/setup41.pz" "$WORK/$1/"
  echo "$WORK/$1"
}

dir=$(folder record-link)
mkdir -p "$dir/records"
echo "an older record" > "$dir/records/run.json"
chmod 600 "$dir/records/run.json"
ln -s records/run.json "$dir/run.csv.json"
run_with_record "$dir"
[ "$(cat "$dir/code")" = 0 ] || fail "record link: exit code $(cat "$dir/code"): $(cat "$dir/errors.txt")"
[ -L "$dir/run.csv.json" ] || fail "record link: run.csv.json is no longer a link"
grep -q '"stop"' "$dir/records/run.json" || fail "record link: no record where the link leads"
[ "$(stat -c %a "$dir/records/run.json")" = 600 ] || fail "record link: the mode is not kept"

dir=$(folder record-pipe)
mkfifo "$dir/run.csv.json"
timeout 20 cat "$dir/run.csv.json" > "$dir/received.json" &
reader=$!
# The reader waits in its open of the pipe before the run starts, so that the run finds
# it there.
for _ in $(seq 50); do
  pid=$(pgrep -P "$reader" -x cat || true)
  [ -n "$pid" ] && [ "$(cat "/proc/$pid/wchan" 2> /dev/null)" = wait_for_partner ] && break
  sleep 0.1
done
run_with_record "$dir"
wait "$reader" || true
[ "$(cat "$dir/code")" = 0 ] || fail "record pipe: exit code $(cat "$dir/code"): $(cat "$dir/errors.txt")"
[ -p "$dir/run.csv.json" ] || fail "record pipe: run.csv.json is no longer a named pipe"
grep -q '"stop"' "$dir/received.json" || fail "record pipe: the reader got no record"

dir=$(folder record-pipe-unread)
mkfifo "$dir/run.csv.json"
run_with_record "$dir"
[ "$(cat "$dir/code")" = 3 ] || fail "unread pipe: exit code $(cat "$dir/code"), expected 3"
grep -qxF "micropinch: cannot write the record run.csv.json: no program is reading from it" \
  "$dir/errors.txt" || fail "unread pipe: standard error is $(cat "$dir/errors.txt")"
[ -p "$dir/run.csv.json" ] || fail "unread pipe: run.csv.json is no longer a named pipe"

# A device node of /dev/null's kind (root only: others cannot make one).
if [ "$(id -u)" = 0 ]; then
  dir=$(folder record-device)
  if mknod "$dir/run.csv.json" c 1 3 2> /dev/null; then
    run_with_record "$dir"
    [ "$(cat "$dir/code")" = 0 ] || fail "device: exit code $(cat "$dir/code"): $(cat "$dir/errors.txt")"
    [ -c "$dir/run.csv.json" ] || fail "device: run.csv.json is no longer a device"
  fi
fi

finish
