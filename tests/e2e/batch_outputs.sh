#!/usr/bin/env bash
# The batch mode when its outputs cannot take the run's text: a named pipe without a
# reader as the printer and as PZ41.OUT (the run must not wait for one), printer
# commands that fail or never read, eight runs at once in one folder, and a run ended by
# a signal while it writes its standard output.
source "$(dirname "$0")/common.bash"
EXAMPLES="$MICROPINCH_SOURCE_DIR/examples"

# Sets record N (1-based) of a defaults file to a number.
set_double() {
  perl -e 'print pack("d<", $ARGV[0])' "$3" | dd of="$1" bs=8 seek=$(($2 - 1)) conv=notrunc status=none
}
OUT=17
IM=13

# Runs the batch mode in a folder under a timeout that must not expire: in_folder DIR
# [ARGS...]; the exit code lands in DIR/code, standard output in DIR/transcript.txt,
# standard error in DIR/errors.txt.
in_folder() {
  local dir=$1 code=0
  shift
  (cd "$dir" && timeout 20 "$BIN" --batch "$@" > transcript.txt 2> errors.txt) || code=$?
  echo "$code" > "$dir/code"
  [ "$code" != 124 ] || fail "$dir: the run hung (the timeout expired)"
}
rows_of() { grep -cE '^ ?[0-9]+\.[0-9]{6} [01]' "$1" || true; }

# A folder with the deuterium focus and the output mode given.
folder() {
  mkdir -p "$WORK/$1"
  cp "$EXAMPLES/deuterium-focus/setup41.pz" "$WORK/$1/"
  set_double "$WORK/$1/setup41.pz" $OUT "$2"
  echo "$WORK/$1"
}

# The reference: the same run with outputs that work.
ref=$(folder reference 3)
in_folder "$ref"
[ "$(cat "$ref/code")" = 0 ] || fail "the reference run ended with $(cat "$ref/code")"
ref_rows=$(rows_of "$ref/transcript.txt")

# The failure of an output: exit code 4, the one line on standard error, and the data on
# standard output as with outputs that work.
expect_lost_output() {
  local dir=$1 line=$2 what=$3
  [ "$(cat "$dir/code")" = 4 ] || fail "$what: exit code $(cat "$dir/code"), expected 4"
  [ "$(cat "$dir/errors.txt")" = "$line" ] ||
    fail "$what: standard error is '$(cat "$dir/errors.txt")', expected '$line'"
  cmp -s "$dir/transcript.txt" "$ref/transcript.txt" ||
    fail "$what: standard output differs from the run with outputs that work"
}

# A named pipe that no program reads, as the printer and as the results file.
dir=$(folder fifo-printer 2)
mkfifo "$dir/printer.fifo"
in_folder "$dir" --printer printer.fifo
expect_lost_output "$dir" "micropinch: cannot print on printer.fifo: no program is reading from it" \
  "a named pipe as the printer"

dir=$(folder fifo-results 3)
mkfifo "$dir/PZ41.OUT"
in_folder "$dir"
expect_lost_output "$dir" \
  "micropinch: cannot write the results file PZ41.OUT: no program is reading from it" \
  "a named pipe as PZ41.OUT"

# Printer commands that fail, and a device that is full: one line each, naming the
# target once; the command's own words only inside the program's line.
dir=$(folder false 2)
in_folder "$dir" --printer '|false'
expect_lost_output "$dir" "micropinch: cannot print on |false: the command failed with exit status 1" \
  "|false"

dir=$(folder nonexistcmd 2)
in_folder "$dir" --printer '|nonexistcmd'
shell_says=$(sh -c nonexistcmd 2>&1 || true)
expect_lost_output "$dir" \
  "micropinch: cannot print on |nonexistcmd: the command failed with exit status 127: $shell_says" \
  "|nonexistcmd"

# A command that never reads: the run waits for it a few seconds, not for ever, tells
# it in one line and ends it with everything its shell started (the shell waits for its
# sleep; its process id is the group's).
dir=$(folder never-reads 2)
in_folder "$dir" --printer '|echo $$ > command.pid; sleep 20'
expect_lost_output "$dir" \
  "micropinch: cannot print on |echo \$\$ > command.pid; sleep 20: the command has taken nothing for 3 s and was ended" \
  "a command that never reads"
shell=$(cat "$dir/command.pid")
# What the shell started belongs to the system's reaper once the shell has gone.
left() { kill -0 "$shell" 2>/dev/null || kill -0 -- "-$shell" 2>/dev/null; }
for _ in $(seq 20); do left || break; sleep 0.1; done
if left; then
  fail "the command that never reads was left running"
  kill -9 "$shell" 2>/dev/null || true
  kill -9 -- "-$shell" 2>/dev/null || true
fi

if [ -w /dev/full ]; then
  dir=$(folder full 2)
  in_folder "$dir" --printer /dev/full
  expect_lost_output "$dir" "micropinch: cannot print on /dev/full: No space left on device" \
    "/dev/full"
fi

# Eight runs at once in one folder, each with a table of its own (im 2 to 9): the file
# is the whole file of one run that ended normally, never a mixture; each other run
# wrote no results file and said so in one line, with exit code 4; every run's standard
# output is whole. Several rounds, for the runs to meet in different orders.
for i in 1 2 3 4 5 6 7 8; do
  own=$(folder "alone-$i" 3)
  set_double "$own/setup41.pz" $IM $((i + 1))
  in_folder "$own"
done
shared="$WORK/shared"
for i in 1 2 3 4 5 6 7 8; do
  mkdir -p "$shared/run-$i"
  cp "$WORK/alone-$i/setup41.pz" "$shared/setup-$i.pz"
done
for round in 1 2 3; do
  rm -f "$shared/PZ41.OUT"
  # Started as close together as the shell can.
  for i in 1 2 3 4 5 6 7 8; do
    (
      code=0
      cd "$shared"
      "$BIN" --batch "setup-$i.pz" > "run-$i/transcript.txt" 2> "run-$i/errors.txt" || code=$?
      echo "$code" > "run-$i/code"
    ) &
  done
  wait
  whole=none
  for i in 1 2 3 4 5 6 7 8; do
    run="$shared/run-$i"
    code=$(cat "$run/code")
    cmp -s "$shared/PZ41.OUT" "$WORK/alone-$i/PZ41.OUT" && whole=$i
    cmp -s "$run/transcript.txt" "$WORK/alone-$i/transcript.txt" ||
      fail "round $round, run $i: standard output is not that of the run alone"
    case "$code" in
      0) [ ! -s "$run/errors.txt" ] || fail "round $round, run $i: $(cat "$run/errors.txt")" ;;
      4) [ "$(cat "$run/errors.txt")" = \
        "micropinch: cannot write the results file PZ41.OUT: another run is writing it" ] ||
        fail "round $round, run $i: exit code 4 with '$(cat "$run/errors.txt")'" ;;
      *) fail "round $round, run $i: exit code $code" ;;
    esac
  done
  if [ "$whole" = none ]; then
    fail "round $round: PZ41.OUT is not the whole file of any one run"
  elif [ "$(cat "$shared/run-$whole/code")" != 0 ]; then
    fail "round $round: PZ41.OUT is the file of run $whole, which said it wrote none"
  fi
done

# A run ended by a signal while it writes: what reached standard output ends with a
# whole row. Standard output is a pipe that holds 4096 bytes and that the reader stops
# reading after the first rows, so the run is held in the middle of its table (501 rows
# with im = 1) when the signal comes; then the reader takes what the pipe holds.
dir=$(folder signal 3)
set_double "$dir/setup41.pz" $IM 1
(cd "$dir" && timeout 20 perl -e '
  use POSIX ();
  pipe(my $r, my $w) or die "pipe: $!";
  fcntl($w, 1031, 4096);  # F_SETPIPE_SZ: the smallest pipe there is
  my $pid = fork() // die "fork: $!";
  if ($pid == 0) {
    close $r;
    open(STDOUT, ">&", $w) or die;
    exec($ARGV[0], "--batch") or die "exec: $!";
  }
  close $w;
  my $got = "";
  # The first rows: the header and two rows of the table.
  while ($got !~ /^ ?\d+\.\d{6} [01].*\n ?\d+\.\d{6} [01].*\n/m) {
    sysread($r, $got, 4096, length $got) or last;
  }
  kill "TERM", $pid;
  waitpid($pid, 0);
  my $status = $?;
  while (sysread($r, $got, 4096, length $got)) {}
  open(my $out, ">", "received.txt") or die;
  print $out $got;
  print "$status\n";
' "$BIN" > status.txt)
[ "$(cat "$dir/status.txt")" = 15 ] ||
  fail "the run held by its standard output did not end by SIGTERM (wait status $(cat "$dir/status.txt"))"
received="$dir/received.txt"
[ -s "$received" ] || fail "nothing reached standard output before the signal"
[ "$(tail -c 1 "$received" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "standard output ends in the middle of a line: '$(tail -c 60 "$received")'"
[ "$(rows_of "$received")" -ge 2 ] || fail "no rows reached standard output before the signal"
grep -q '^Qrad(T1)=' "$received" && fail "the run was not held in the middle of its table"
# Every line that arrived is a line of the whole run's transcript.
mkdir -p "$dir/whole"
(cd "$dir/whole" && "$BIN" --batch ../setup41.pz > ../whole.txt 2> /dev/null) || true
head -c "$(stat -c %s "$received")" "$dir/whole.txt" | cmp -s - "$received" ||
  fail "what reached standard output is not the start of the run's transcript"

finish
