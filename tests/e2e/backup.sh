#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger in tmux with VARNO_BACKUP: each QSO reaches the backup
# folder as it reaches the log; the folder taken away, the check area says
# so and logging goes on; put back, it gets the whole log; the quit leaves
# the log and the parameter file there. The log's own folder as the
# backup is refused in one line.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }
trap 'cleanup' EXIT

# LA9XX in Østfold, no keying port.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n0\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST  LA9XX/B LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > BAK.PAR
mkdir stick
ports="VARNO_COM1=none VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off"

begin() {
  start "VARNO_BACKUP=$1 $ports $varno bak"
  wait_for " H E L P "
  keys Escape
  wait_for " TIME OK? "
  keys Enter; keys Enter
  wait_for "TOT.SCORE"
}
# The backup is written just after the log, on a thread of its own.
same_soon() {
  for _ in $(seq 100); do cmp -s "$1" "$2" && return 0; sleep 0.02; done
  return 1
}
log_qso() {
  keys -l "$1"; keys Enter; keys Enter; keys Enter
  keys -l "$2"; keys Enter
  wait_for "$3"
}
quit() {
  keys M-x
  wait_for "Are you sure ?"
  keys y
  wait_for "EXITED=0"
}

begin stick
log_qso "LA2XYZ/C" "AKE" "SUM   1    2   1"
same_soon BAK.LOG stick/BAK.LOG || fail "the first QSO is not in the backup"

mv stick pulled
log_qso "LA3QQ/D" "HED" "SUM   2    4   2"
wait_for " Backup stick: No such file or directory "
[ "$(wc -c < BAK.LOG)" -eq 106 ] || fail "the log missed a QSO while the backup failed"

mv pulled stick
log_qso "LA4RR/E" "OPP" "SUM   3    6   3"
wait_for " Backup stick holds the whole log again "
same_soon BAK.LOG stick/BAK.LOG || fail "the backup did not catch up"

quit
cmp -s BAK.LOG stick/BAK.LOG || fail "the quit's log is not in the backup"
cmp -s BAK.PAR stick/BAK.PAR || fail "the quit's parameter file is not in the backup"
[ "$(ls -A stick | tr '\n' ' ')" = "BAK.LOG BAK.PAR " ] || fail "the backup folder holds $(ls -A stick)"
t kill-server
# A server of its own for the second run: a new one on the socket of the
# one just killed can meet it still going down.
socket="$socket-own-folder"

begin .
wait_for "VARNO_BACKUP is the log's own folder: no backup"
quit
echo "1 passed, 0 failed"
