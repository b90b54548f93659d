#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger in tmux on a station that has been set up: the help at
# start, one QSO, then the words CQCQ5, SOUND700, QRQ30, MEM and MULT, read
# in the status panel and the check area, and CABRILLO with the contest
# named in the environment; the acceleration is kept at quit.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }

# LA9XX in Østfold, keying port 748, speed 32, no acceleration.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n748\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST  LA9XX/B LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > KVAD.PAR

# No serial or parallel device and no sound card is touched.
start "VARNO_CONTEST=NRAU-BALTIC VARNO_COM1=none VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno kvad"
wait_for " H E L P "
wait_for "  C O M M A N D S                                 ↑,↓,PgUp,PgDn"
pane | grep -qF "MEM             -  memory available" || fail "the help's first page"
keys Escape
wait_for " TIME OK? "
pane | grep -qF "F I L E   :   KVAD" || fail "the main screen under the dialog"
keys Enter; keys Enter
wait_for "TOT.SCORE"
pane | grep -qF "CW TONE   :  500 Hz" || fail "the start pitch"
pane | grep -qF "F1 LOOP   :  OFF" || fail "the loop at start"

keys -l "LA2XYZ/C"; keys Enter; keys Enter; keys Enter
keys -l "AKE"; keys Enter
wait_for "SUM   1    2   1"

keys -l "CQCQ5"; keys Enter
wait_for "F1 LOOP   :  ON 5 sec."
keys -l "SOUND700"; keys Enter            # the sidetone was on: now off, at 700 Hz
wait_for "CW TONE   :  OFF   "
keys -l "QRQ30"; keys Enter               # 32 + 30 is over 60: 28
wait_for "CW ACCEL. :   28 WPM"
keys -l "MEM"; keys Enter
wait_for "  Memory available for 999 QSO\`s"
keys -l "MULT"; keys Enter
wait_for " (1) 80    C <1>"
pane | grep -qF " (1) 40    <0>" || fail "the check list's second row"
pane | grep -qF " (4) 40    <0>" || fail "the check list's last row"
pane | grep -qF "Memory available" && fail "the check list did not cover the error line"
keys -l "SOUND"; keys Enter
wait_for "CW TONE   :  700 Hz  "
keys -l "CABRILLO"; keys Enter
wait_for " CABRILLO LOG OK -> KVAD.CBR "
grep -qx $'CONTEST: NRAU-BALTIC\r' KVAD.CBR || fail "the contest of the environment"
grep -qx $'QSO:  3500 CW [0-9-]* [0-9]* LA9XX/B       599 OEST   LA2XYZ/C      599 AKE\r' KVAD.CBR ||
  fail "the QSO line: $(grep QSO KVAD.CBR)"

keys M-x
wait_for "Are you sure ?"
keys y
wait_for "EXITED=0"
[ "$(sed -n 21p KVAD.PAR)" = $'28\r' ] || fail "the acceleration was not kept"
[ "$(sed -n 19p KVAD.PAR)" = $'32\r' ] || fail "the speed changed"
echo "1 passed, 0 failed"
