#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger in tmux keys COM1, mapped to a pseudo-terminal through the
# TIOCM shim: F4 sends the own call, and the DTR edges the shim recorded
# decode to that text. Quitting leaves DTR down.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
shim="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; cat lines.log >&2 || true; exit 1; }

# The COM1 device: a pseudo-terminal whose master this script holds open.
holder=""
trap 'kill $holder 2>/dev/null || true; cleanup' EXIT
hold_pty 120

# LA9XX in Østfold keying COM1 (3FCh = 1020), speed 32.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST  LA9XX/B LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > TEST.PAR

# The sanitizers' runtime wants to come first; the shim only wraps ioctl
# and open, so the order does not matter to it.
start "cd $work && ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$shim TIOCM_SHIM_LOG=$work/lines.log VARNO_COM1=$device VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno TEST"
to_contest
pane | grep -qF "PORT CW   :   COM1" || fail "COM1 is not the keying port"

keys F4
# LA9XX/B takes about 3.5 s at speed 32: wait until the line has been
# quiet for a second.
keyed_then_quiet 10 10 lines_in lines.log
keyed="$(python3 "$here/morse_decode.py" lines.log "$device")"
[ "$keyed" = "LA9XX/B" ] || fail "keyed \"$keyed\", not LA9XX/B"

quit_contest
tail -n 1 lines.log | grep -q " 0 0 " || fail "DTR and RTS are not down at the end: $(tail -n 1 lines.log)"
echo "PASS: F4 keyed $keyed on $device"
