#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The logger stopped from an interactive bash in the middle of a message
# and taken back with fg, keying through the TIOCM shim's pseudo-terminals.
# PTT on RTS of a DTR-keyed port: the stop drops both lines, and after fg
# the key never comes without PTT. A WinKeyer (the emulator): the stop
# clears it, and after fg the rest of the message is keyed and the next
# message too.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
shim="$2"
emulator="$3"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; cat lines.log >&2 || true; exit 1; }
holder=""
emulator_pid=""
trap '[ -n "$holder" ] && kill $holder 2>/dev/null; [ -n "$emulator_pid" ] && kill $emulator_pid 2>/dev/null; cleanup' EXIT

# LA9XX in Østfold keying COM1 (3FCh = 1020), speed 32, a long F1.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n%s\r\n%s\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST LA9XX/B LA9XX/B TEST" "TEST LA9XX/B" "TU" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > TEST.PAR

# The logger in an interactive bash, COM1 as given, at its contest screen,
# each run on a tmux server of its own.
run() {
  new_server
  start_shell
  keys -l "cd $work && ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$shim TIOCM_SHIM_LOG=$work/lines.log $1 VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno TEST"
  keys Enter
  to_contest
  pid="$(pgrep -P "$(t display -p -t e2e '#{pane_pid}')" -x varno)" || fail "no varno under the shell"
}
# Ctrl-Z as the shell's job control sends it, then fg.
stop_and_go_on() {
  kill -TSTP "$pid"
  wait_for "Stopped"
  stopped="$(wc -l < "$1")"
  keys -l "fg"; keys Enter
  wait_for "TOT.SCORE"
}
# Until the file has grown beyond the count given (the program goes on),
# then has not grown for a second.
wait_quiet() { keyed_then_quiet "$1" 10 lines_in "$2"; }

# DTR keyed with PTT on RTS.
hold_pty 120
run "VARNO_PTT=100,100 VARNO_COM1=$device"
keys F1
sleep 1.2
stop_and_go_on lines.log
# In the CQ, with PTT up: both lines went down at the stop.
head -n "$stopped" lines.log | tail -n 1 | grep -q " 0 0 " || fail "the stop left a line up"
wait_quiet "$stopped" lines.log
[ "$(wc -l < lines.log)" -gt "$((stopped + 2))" ] || fail "nothing was keyed after fg"
# Every moment DTR is up after fg, RTS is up too.
tail -n +"$((stopped + 1))" lines.log | awk '$2 == 1 && $3 != 1 { bad = 1 } END { exit bad }' ||
  fail "keyed without PTT after fg: $(tail -n +"$((stopped + 1))" lines.log)"
quit_to "shell>"
tail -n 1 lines.log | grep -q " 0 0 " || fail "DTR and RTS are not down at the end: $(tail -n 1 lines.log)"

# A WinKeyer: F2 stopped in its first word.
rm -f TEST.LOG
start_emulator "$emulator"
run "VARNO_COM1=winkey:$work/wk"
keys F2
sleep 0.8
stop_and_go_on wk.log
wait_quiet "$stopped" wk.log
n="$(lines_in wk.log)"
keys F4
wait_quiet "$n" wk.log
quit_to "shell>"
stop_emulator
# The rest of F2 after the cut, then F4.
keyed="$(python3 "$here/winkey_log.py" keyed wk.log 0 -1)"
case "$keyed" in
  *LA9XX/BLA9XX/B) ;;
  *) fail "after fg the WinKeyer keyed \"$keyed\"" ;;
esac
echo "PASS: after Ctrl-Z and fg the key came only with PTT, and the WinKeyer keyed on"
