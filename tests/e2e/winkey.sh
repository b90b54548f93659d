#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger in tmux with a WinKeyer on COM1 (the emulator on a
# pseudo-terminal): it opens the keyer with the echo test and host open,
# and quits with a clear and host close, DTR never moved (the TIOCM shim
# gives the pseudo-terminal its modem lines and logs them); a port where
# nothing answers is named in the fault line and gets nothing beyond the
# echo test; a keyer pulled out is named in the fault line at once.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
emulator="$2"
shim="$3"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; cat wk.log >&2 || true; exit 1; }
emulator_pid=""
trap '[ -n "$emulator_pid" ] && kill $emulator_pid 2>/dev/null && wait $emulator_pid; cleanup' EXIT

# LA9XX in Østfold keying COM1 (3FCh = 1020), speed 32.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST  LA9XX/B LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > TEST.PAR

# Runs the logger to its contest screen against an emulator started with
# the words given, then quits and stops the emulator.
run() {
  new_server
  rm -f wk wk.log lines.log
  start_emulator "$emulator" "$@"
  start "cd $work && ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$shim TIOCM_SHIM_LOG=$work/lines.log VARNO_COM1=winkey:$work/wk VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno TEST"
  to_contest
}
quit() {
  quit_contest
  stop_emulator
  [ -s wk.log ] || fail "the emulator wrote no log"
}
received() { awk '$2 == "rx" { printf "%s ", $3 }' wk.log; }

run
pane | grep -qF "PORT CW   :   COM1" || fail "COM1 is not the keying port"
pane | grep -qF "CW keying off" && fail "the WinKeyer was not taken"
quit
bytes="$(received)"
case "$bytes" in
  "13 13 13 00 04 55 00 02 0E 04 01 85 09 06 17 32 02 19 "*) ;;
  *) fail "the open sent $bytes" ;;
esac
case "$bytes" in
  *"0A 00 03 ") ;;
  *) fail "the quit did not end with 0A 00 03: $bytes" ;;
esac
grep -q " down$" wk.log && fail "keyed with nothing sent"
# The open raises DTR and RTS; RTS goes down and DTR stays up to the end.
dtr="$(awk '$4 != "close" { print $2 }' lines.log | sort -u | tr -d '\n')"
[ "$dtr" = "1" ] || fail "DTR moved on the WinKeyer's port: $(cat lines.log)"
awk '$4 == "TIOCMBIC"' lines.log | grep -q " 1 0 TIOCMBIC" || fail "RTS was not put down: $(cat lines.log)"

# Pulled out while the contest runs (the emulator ends, its master closes):
# the fault line comes with no key pressed.
run
stop_emulator
wait_for "CW keying off - COM1: Input/output error - keying"
quit_contest

run --silent
# The reason, and the path on the row below.
wait_for "CW keying off - COM1: no WinKeyer answered on"
pane | grep -qF "$work/wk" || fail "the fault line does not name $work/wk"
quit
[ "$(received)" = "13 13 13 00 04 55 " ] || fail "a port that did not answer got $(received)"
echo "PASS: the WinKeyer opened and closed; a silent port was named and left alone"
