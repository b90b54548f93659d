#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The call history with the real logger in tmux: last year's log made,
# a history built from it with --history, and this year's run proposing
# the county, listing the history in the instant check and saying what it
# took, the damaged line counted; --history on a folder refused in a line.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }
env="VARNO_COM1=none VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off"

# LA9XX in Østfold, no keying port.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n0\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST  LA9XX/B LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > OLD.PAR
cp OLD.PAR NEW.PAR

begin() {
  start "$*"
  wait_for " H E L P "
  keys Escape
  wait_for " TIME OK? "
  keys Enter; keys Enter
  wait_for "TOT.SCORE"
}

begin "$env $varno old"
keys -l "LA2XYZ/C"; keys Enter; keys Enter; keys Enter
keys -l "AKE"; keys Enter
keys -l "LA3QQ/D"; keys Enter; keys Enter; keys Enter
keys -l "HED"; keys Enter
wait_for "SUM   2    4   2"
keys M-x
wait_for "Are you sure ?"
keys y
wait_for "EXITED=0"
new_server

"$varno" --history OLD.LOG > HIST.TXT || fail "--history ended with $?"
[ "$(cat HIST.TXT)" = "# varno call history: 2 calls from 1 log
LA2XYZ C
LA3QQ D" ] || fail "the history built: $(cat HIST.TXT)"
echo "LA4 this line is damaged" >> HIST.TXT
mkdir FOLDER
code=0
"$varno" --history FOLDER > /dev/null 2> ERR.TXT || code=$?
[ "$code" = 2 ] || fail "--history on a folder ended with $code"
[ "$(cat ERR.TXT)" = "varno: FOLDER: Is a directory" ] || fail "--history on a folder said: $(cat ERR.TXT)"

begin "VARNO_HISTORY=HIST.TXT $env $varno new"
wait_for "History: 2 calls, 2 with a county, 1 line skipped"
keys -l "la2xyz"; keys Enter
wait_for "LA2XYZ/C"
keys Enter; keys Enter
keys -l "AKE"; keys Enter
wait_for "SUM   1    2   1"
grep -aq "LA2XYZ/C" NEW.LOG || fail "the proposed call is not in the log"

keys -l "CHK"; keys Enter
keys -l "LA"
wait_for "LA3QQ"
keys BSpace; keys BSpace
keys M-x
wait_for "Are you sure ?"
keys y
wait_for "EXITED=0"
new_server

# A named pipe as the history: refused at once, and the quit is not held.
mkfifo PIPE
begin "VARNO_HISTORY=PIPE $env $varno new"
wait_for "History: PIPE: not a plain file, not loaded"
keys M-x
wait_for "Are you sure ?"
keys y
wait_for "EXITED=0"
echo "1 passed, 0 failed"
