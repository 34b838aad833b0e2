#!/usr/bin/env bash
# --test-card draws the graphics test card into a 640 x 480 PNG file, and the axes card
# beside it (card.png gives card-axes.png), and ends; a file that cannot be written is
# named and ends the program with exit code 1.
source "$(dirname "$0")/common.bash"

code=0
"$BIN" --test-card "$WORK/card.png" || code=$?
[ "$code" = 0 ] || fail "exit code $code"
[ "$(head -c 8 "$WORK/card.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "not a PNG file"
# The IHDR chunk: width and height as 32-bit big-endian numbers at bytes 16 and 20.
[ "$(od -An -tu1 -j16 -N8 "$WORK/card.png" | tr -s ' ')" = " 0 0 2 128 0 0 1 224" ] || fail "not 640 x 480"
[ -f "$WORK/card-axes.png" ] || fail "no axes card beside the test card"
[ "$(od -An -tu1 -j16 -N8 "$WORK/card-axes.png" | tr -s ' ')" = " 0 0 2 128 0 0 1 224" ] ||
  fail "the axes card is not 640 x 480"

code=0
"$BIN" --test-card "$WORK/no-such-dir/card.png" 2> "$WORK/errors" || code=$?
[ "$code" = 1 ] || fail "an unwritable file gave exit code $code"
grep -q "card.png" "$WORK/errors" || fail "the message does not name the file: $(cat "$WORK/errors")"
finish
