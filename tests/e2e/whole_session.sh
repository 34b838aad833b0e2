#!/usr/bin/env bash
# A whole interactive session on a real terminal: the intro, the three menu pages (an
# item changed on each, an illegal key, a help page, saving with "d"), the run with
# run-time keys typed ahead ("p" starts printing, "c" goes on), the summary, the plot
# question answered "n", and the files the session leaves.
source "$(dirname "$0")/common.bash"

cp "$MICROPINCH_SOURCE_DIR/examples/deuterium-focus/setup41.pz" "$WORK/"
record() { od -An -t f8 -j $((8 * ($1 - 1))) -N 8 "$WORK/setup41.pz" | tr -d ' '; }
record_is() { [ "$(record "$1")" = "$2" ]; }

start_program
wait_for "press any key to continue ..."
keys Space
wait_for "Two component mixture parameters:"
expect_row 7 "  1       4       2     1.000      3       1       4      2     0.000"

keys x
wait_for "illegal entry"
expect_row 10 "?>> illegal entry; legal are: \"1\"..\"9\" - to change items;"
expect_row 14 "?>>"
keys 5
wait_for "item No5 =?"
keys "1" Enter
wait_for "     1.000      1"
expect_row 7 "  1       4       2     1.000      1       1       4      2     0.000"

keys h
wait_for "STRIKE ANY KEY WHEN READY..."
expect_row 11 "A1, A2 -       Atomic weights of the components of"
keys d  # ends the wait and is read as the next entry: saves, and says where
saved="The defaults were saved to $(cd "$WORK" && pwd -P)/setup41.pz."
wait_for "$saved"
expect_row 1 "Two component mixture parameters:"
expect_row 10 "$saved"
wait_until "\"d\" after the help did not save Out = 1" record_is 17 1
keys Enter

wait_for "Setup parameters:"
keys 8
wait_for "item No8 =?"
keys "20" Enter
wait_for "       20      0"
keys Enter

wait_for "Program parameters:"
expect_row 11 "T/4 =  2.853 mks    CURmax =  223 kA    total Ni =   3.5+17 cm-1"
keys 7
wait_for "item No7 =?"
keys "600" Enter
wait_for "    600"
keys d
wait_for "$saved"
wait_until "\"d\" on the last page did not save T1up = 600" record_is 22 600
# Leave the last page and type the run-time keys ahead: the run finds them waiting.
keys Enter p c
wait_for "Want to see plots (Y/N) ? :"
screen | grep -qE '^Qrad\(T1\)=' || fail "no run summary on the screen"
screen | grep -qxF "T > 50 keV" || fail "no stop message on the screen"
expect_row 3 " t,mks  st,cr R,cm   T,eV    Ne,cm-3 Ni,cm-1 CUR,A  an   dB   V,cm/s    tau"
keys x  # ignored
keys n
wait_for "Want to see plots (Y/N) ? : N"
expect_exit 0
expect_terminal_restored

[ "$(stat -c %s "$WORK/setup41.pz")" = 216 ] || fail "setup41.pz is not 216 bytes"
[ "$(record 13)" = 20 ] || fail "im in setup41.pz is $(record 13), expected 20"
[ "$(record 22)" = 600 ] || fail "T1up in setup41.pz is $(record 22), expected 600"
[ "$(record 17)" = 1 ] || fail "Out in setup41.pz is $(record 17), expected 1"

prn="$WORK/LPT1.PRN"
if [ -f "$prn" ]; then
  [ "$(grep -c $'\r$' "$prn")" = "$(wc -l < "$prn")" ] || fail "LPT1.PRN has a line without CR LF"
  grep -q "Z1nuc" "$prn" && fail "printing started during the run must not get the parameter listing"
  grep -q '^Qrad(T1)=' "$prn" || fail "LPT1.PRN lacks the summary"
  [ "$(grep -cE '^ ?[0-9]+\.[0-9]{6} [01]' "$prn")" -ge 2 ] || fail "LPT1.PRN lacks the rows"
else
  fail "\"p\" during the run printed nothing"
fi
[ ! -e "$WORK/PZ41.OUT" ] || fail "a results file was written with Out = 1 and 2"
finish
