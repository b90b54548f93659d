#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger keys a WinKeyer (the emulator on a pseudo-terminal)
# through one contest session: F1 with a mark, a QSO committed with "+"
# and the F3 after it, keyboard sending, a message with a "+" part, the CQ
# loop, and Esc in the middle of a CQ. The same keys then go to a
# DTR-keyed port (a pseudo-terminal with the TIOCM shim), and both paths
# key the same text in the same order. On the WinKeyer: the "+" part is a
# buffered speed (1C) ended by 1E, the loop's pause starts at the keyer's
# idle status (C0), Esc sends 0A and nothing after it, DTR never moves.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
emulator="$2"
shim="$3"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; cat wk.log >&2 2>/dev/null || true; exit 1; }
emulator_pid=""
holder=""
trap '[ -n "$emulator_pid" ] && kill $emulator_pid 2>/dev/null; [ -n "$holder" ] && kill $holder 2>/dev/null; cleanup' EXIT
now() { python3 -c 'import time; print(time.monotonic_ns())'; }
wklog() { python3 "$here/winkey_log.py" "$@"; }

# LA9XX in Østfold keying COM1 (3FCh = 1020), speed 32, QRQ 8. F1 "CQ %3"
# (the sent county, ØST), F2 with a "+" part holding an Ø, F3 "TU".
parameters() {
  printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n%s\r\n%s\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n8\r\nFALSE\r\n' \
    "CQ %3" "R +5NN "$'\x9d'"- K" "TU" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > TEST.PAR
}

# The key edges so far: the emulator's, or DTR's in the shim's log.
mode=""
edges() {
  if [ "$mode" = winkey ]; then
    grep -cE " (down|up)$" wk.log 2>/dev/null || true
  else
    lines_in lines.log
  fi
}
# Until something is keyed after the count given, then until the keying
# has been quiet for 0.8 s (longer than a word space, shorter than the
# loop's pause).
wait_keyed() { keyed_then_quiet "$1" 8 edges; }

# The session, on COM1 as given. Sets split: a time in the loop's pause
# after its first CQ, before the CQ that Esc cuts.
session() {
  new_server
  # A contest of its own each time: no QSO of the run before.
  rm -f TEST.*
  parameters
  start "cd $work && ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$shim TIOCM_SHIM_LOG=$work/lines.log VARNO_COM1=$1 VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno TEST"
  to_contest
  pane | grep -qF "CW keying off" && fail "COM1 was not taken"

  n="$(edges)"; keys F1; wait_keyed "$n"
  n="$(edges)"; keys -l "LA3QQ/D"; keys Space; keys -l "HED+"; wait_keyed "$n"
  n="$(edges)"; keys M-k; wait_for "CW = KEYBOARD"; keys -l "AB 7"; wait_keyed "$n"; keys M-k
  n="$(edges)"; keys F2; wait_keyed "$n"
  n="$(edges)"; keys -l "CQCQ2"; keys Enter; wait_keyed "$n"
  split="$(now)"
  # The second CQ begins after the pause; Esc cuts it in its Q.
  n="$(edges)"
  until_keyed "$n" edges
  sleep 0.9
  keys Escape
  sleep 1.5
  quit_contest
}

# The WinKeyer.
rm -f wk wk.log lines.log
start_emulator "$emulator"
mode=winkey
session "winkey:$work/wk"
wk_split="$split"
stop_emulator

host="$(wklog host wk.log 0 "$wk_split")"
[ "$host" = "CQ ØSTTU#AB 7R +5NN Ø- K CQ HED" ] || fail "the host gave the keyer \"$host\""
# The "+" part at speed 40: a dot of 7 engine ticks, 31 WPM.
awk '$2 == "rx" { printf "%s ", $3 }' wk.log | grep -q "1C 1F 35 4E 4E 20 1B 4F 45 1E " ||
  fail "the + part was not 1C 1F ... 1E around its text"
wk_keyed="$(wklog keyed wk.log 0 "$wk_split")"
# The loop's pause runs from the keyer's C0: the second CQ came no sooner
# than the loop's 36 user ticks after it.
pause="$(wklog idle-to-next wk.log "$wk_split")"
[ "$pause" -ge 1977 ] 2>/dev/null || fail "the second CQ came $pause ms after the keyer's C0"
cut_host="$(wklog host wk.log "$wk_split" -1)"
case "$cut_host" in
  C*"#"*) ;;
  *) fail "Esc in the CQ sent \"$cut_host\", no 0A after the text" ;;
esac
cut_keyed="$(wklog keyed wk.log "$wk_split" -1)"
case "CQHED" in
  "$cut_keyed"?*) ;;
  *) fail "the cut CQ keyed \"$cut_keyed\"" ;;
esac
[ "$(wklog after-clear wk.log "$wk_split")" = "0 0" ] || fail "sent or keyed after the 0A: $(wklog after-clear wk.log "$wk_split")"
tail -n 3 wk.log | grep -q "rx 03" || fail "the quit did not close the keyer"
dtr="$(awk '$4 != "close" { print $2 }' lines.log | sort -u | tr -d '\n')"
[ "$dtr" = "1" ] || fail "DTR moved on the WinKeyer's port: $(cat lines.log)"

# The same keys on a DTR-keyed port: a pseudo-terminal whose master this
# script holds open.
hold_pty 300
rm -f lines.log
mode=dtr
session "$device"
dtr_keyed="$(wklog dtr lines.log "$device" 0 "$split")"
[ "$dtr_keyed" = "CQØSTTUAB7R5NNØKCQHED" ] || fail "DTR keyed \"$dtr_keyed\""
[ "$wk_keyed" = "$dtr_keyed" ] || fail "the WinKeyer keyed \"$wk_keyed\", DTR \"$dtr_keyed\""
dtr_cut="$(wklog dtr lines.log "$device" "$split" -1)"
# The cut character may decode as another: the ones before it count.
case "CQHED" in
  "${dtr_cut%?}"?*) ;;
  *) fail "the cut CQ keyed \"$dtr_cut\" on DTR" ;;
esac
echo "PASS: F1, the F3 after +, keyboard sending, a + part and the CQ loop keyed $wk_keyed on both; Esc cut the CQ with 0A"
