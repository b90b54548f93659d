#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger in tmux keys COM1, a pseudo-terminal through the TIOCM
# shim, in a CQ loop; the pseudo-terminal's master is then closed, as a USB
# adapter pulled out. With no key pressed the fault line comes, the port's
# name stays in the panel, the loop stops, and the logger goes on.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
shim="$2"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; cat lines.log >&2 || true; exit 1; }

# The COM1 device, held open until the file "pull" appears.
python3 -c 'import os, pty, sys, time
m, s = pty.openpty()
print(os.ttyname(s), flush=True)
for _ in range(1200):
    if os.path.exists("pull"): break
    time.sleep(0.05)
os.close(m)
time.sleep(60)' > pty.name &
holder=$!
trap 'kill $holder 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 1 100); do [ -s pty.name ] && break; sleep 0.05; done
device="$(cat pty.name)"
[ -n "$device" ] || fail "no pseudo-terminal"

# LA9XX in Østfold keying COM1 (3FCh = 1020), speed 32.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST  LA9XX/B LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > TEST.PAR

start "cd $work && ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$shim TIOCM_SHIM_LOG=$work/lines.log VARNO_COM1=$device VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno TEST"
to_contest

keys C Q C Q 1 Enter
wait_for "F1 LOOP   :  ON"
keys F1
for _ in $(seq 1 100); do [ "$(wc -l < lines.log 2>/dev/null || echo 0)" -gt 6 ] && break; sleep 0.05; done
[ "$(wc -l < lines.log)" -gt 6 ] || fail "the CQ loop keyed nothing"
touch pull
# No key from here on: the fault must come by itself.
wait_for "CW keying off - COM1: Input/output error"
pane | grep -qF "PORT CW   :   COM1" || fail "the panel lost the port's name"
# The loop has stopped: nothing more reaches the line log over two loop
# delays.
before="$(wc -l < lines.log)"
sleep 2.5
[ "$(wc -l < lines.log)" = "$before" ] || fail "the CQ loop went on after the fault"

# The logger goes on: a QSO is logged.
keys L A 2 X Y Z / C Enter Enter Enter A K E Enter
for _ in $(seq 1 100); do [ -s TEST.LOG ] && break; sleep 0.05; done
[ "$(stat -c %s TEST.LOG 2>/dev/null || echo 0)" = 53 ] || fail "the QSO was not logged"
pane | grep -qF "CW keying off - COM1: Input/output error" || fail "the fault line is gone"

quit_contest
echo "PASS: the pulled adapter on $device was shown without a key and stopped the CQ loop"
