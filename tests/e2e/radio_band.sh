#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger in tmux beside Hamlib's rig daemon with its dummy radio:
# tuned to 7010 kHz, the radio moves the score panel's big digits to 40;
# a mode that is not CW is named; a QSO logged keeps the radio's frequency
# in RIG.FRQ and the Cabrillo log; the daemon gone, the check area names
# it and the logger goes on.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
rigctld="$2"
rigctl="$3"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }
rig_pid=""
trap '[ -n "$rig_pid" ] && kill "$rig_pid" 2>/dev/null; cleanup' EXIT

# The dummy radio (model 1) on a free port of the loopback, never 4532.
for _ in $(seq 1 20); do
  port=$((20000 + RANDOM % 30000))
  "$rigctld" -m 1 -T 127.0.0.1 -t "$port" >rigctld.log 2>&1 &
  rig_pid=$!
  for _ in $(seq 1 100); do
    if "$rigctl" -m 2 -r "127.0.0.1:$port" f >/dev/null 2>&1; then break 2; fi
    kill -0 "$rig_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$rig_pid" 2>/dev/null || true
  wait "$rig_pid" 2>/dev/null || true
  rig_pid=""
done
[ -n "$rig_pid" ] || { echo "FAIL: rigctld did not start" >&2; cat rigctld.log >&2; exit 1; }

# The big digits of the band: rows 16 to 18 of the pane, columns 64 to 70.
big_band() {
  local screen top middle
  screen="$(pane)"
  top="$(sed -n 16p <<<"$screen")"
  middle="$(sed -n 17p <<<"$screen")"
  case "${top:63:7}|${middle:63:7}" in
    "╔═╗ ╔═╗|╠═╣ ║ ║") echo 80 ;;
    "╔   ╔═╗|╚═╣ ║ ║") echo 40 ;;
    *) echo "neither" ;;
  esac
}
wait_band() {
  for _ in $(seq 1 200); do
    [ "$(big_band)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "the big digits never showed $1"
}

# LA9XX in Østfold, no keying port.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n0\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST  LA9XX/B LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > RIG.PAR

start "VARNO_RIGCTLD=127.0.0.1:$port VARNO_COM1=none VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno rig"
wait_for " H E L P "
keys Escape
wait_for " TIME OK? "
keys Enter; keys Enter
wait_for "TOT.SCORE"
# The dummy radio starts on 145 MHz in FM, no band of the contest: 80
# stays, and the mode is named.
[ "$(big_band)" = 80 ] || fail "the start band"
wait_for "Radio: in FM, not in CW"
"$rigctl" -m 2 -r "127.0.0.1:$port" M CW 500 || fail "rigctl could not set CW"

"$rigctl" -m 2 -r "127.0.0.1:$port" F 7010000 || fail "rigctl could not tune the dummy radio"
wait_band 40
entry="$(pane | sed -n 10p)"
[ "${entry:45:2}" = 40 ] || fail "the entry line's band"

keys -l "LA1ABC/A"; keys Enter; keys Enter; keys Enter
keys -l "OSL"; keys Enter
wait_for "SUM   1    2   1"
# Its line is written just after the record, on a thread of its own.
for _ in $(seq 100); do [ "$(cat RIG.FRQ 2>/dev/null)" = "1 7010000" ] && break; sleep 0.02; done
[ "$(cat RIG.FRQ)" = "1 7010000" ] || fail "RIG.FRQ: $(cat RIG.FRQ)"
keys -l "CABRILLO"; keys Enter
wait_for "CABRILLO LOG OK -> RIG.CBR"
grep -q "^QSO:  7010 CW .* LA1ABC/A " RIG.CBR || fail "the Cabrillo frequency: $(grep QSO: RIG.CBR)"

"$rigctl" -m 2 -r "127.0.0.1:$port" M USB 2400
wait_for "Radio: in USB, not in CW"
"$rigctl" -m 2 -r "127.0.0.1:$port" F 3560000
wait_band 80

kill "$rig_pid"
wait "$rig_pid" 2>/dev/null || true
rig_pid=""
wait_for "Radio: no answer from rigctld at 127.0.0.1:$port"
keys -l "LA2XYZ/C"; keys Enter; keys Enter; keys Enter
keys -l "AKE"; keys Enter
wait_for "SUM   2    4   2"

keys M-x
wait_for "Are you sure ?"
keys y
wait_for "EXITED=0"
[ "$(wc -c < RIG.LOG)" -eq 106 ] || fail "the QSOs were not logged"
# The QSO logged without the radio has no frequency.
[ "$(cat RIG.FRQ)" = "1 7010000" ] || fail "RIG.FRQ at the quit: $(cat RIG.FRQ)"
echo "1 passed, 0 failed"
