#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# PTT on RTS of a DTR-keyed port (the TIOCM shim's pseudo-terminal), the
# logger stopped from an interactive bash in the middle of a CQ and taken
# back with fg: the stop drops both lines, and after fg the key never
# comes without PTT.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
shim="$2"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; cat lines.log >&2 || true; exit 1; }

python3 -c 'import os, pty, sys, time
m, s = pty.openpty()
print(os.ttyname(s), flush=True)
time.sleep(120)' > pty.name &
holder=$!
trap 'kill $holder 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 1 100); do [ -s pty.name ] && break; sleep 0.05; done
device="$(cat pty.name)"
[ -n "$device" ] || fail "no pseudo-terminal"

# LA9XX in Østfold keying COM1 (3FCh = 1020), speed 32, a long F1.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST LA9XX/B LA9XX/B TEST" "TU" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > TEST.PAR

t -u start-server \; set -s escape-time 10 \; set -g default-terminal tmux-256color \; \
  new-session -d -x 80 -y 25 -s e2e "env PS1='shell> ' bash --norc --noprofile -i"
wait_for "shell>"
keys -l "cd $work && ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$shim TIOCM_SHIM_LOG=$work/lines.log VARNO_PTT=100,100 VARNO_COM1=$device VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno TEST"
keys Enter
wait_for " H E L P "
keys Escape
wait_for " TIME OK? "
keys Enter; keys Enter
wait_for "TOT.SCORE"
pid="$(pgrep -P "$(t display -p -t e2e '#{pane_pid}')" -x varno)" || fail "no varno under the shell"

keys F1
sleep 1.2
# In the CQ, with PTT up: both lines go down at the stop.
kill -TSTP "$pid"
wait_for "Stopped"
stopped="$(wc -l < lines.log)"
tail -n 1 lines.log | grep -q " 0 0 " || fail "the stop left a line up: $(tail -n 1 lines.log)"
keys -l "fg"; keys Enter
wait_for "TOT.SCORE"
# The rest of the CQ: until the lines have been quiet for a second.
last=""
quiet=0
for _ in $(seq 1 150); do
  sleep 0.2
  now="$(wc -l < lines.log)"
  if [ "$now" = "$last" ]; then
    quiet=$((quiet + 1))
    [ "$quiet" -ge 5 ] && break
  else
    quiet=0
  fi
  last="$now"
done
[ "$(wc -l < lines.log)" -gt "$((stopped + 2))" ] || fail "nothing was keyed after fg"
# Every moment DTR is up after fg, RTS is up too.
tail -n +"$((stopped + 1))" lines.log | awk '$2 == 1 && $3 != 1 { bad = 1 } END { exit bad }' ||
  fail "keyed without PTT after fg: $(tail -n +"$((stopped + 1))" lines.log)"
keys M-x
wait_for "Are you sure ?"
keys y
wait_for "shell>"
tail -n 1 lines.log | grep -q " 0 0 " || fail "DTR and RTS are not down at the end: $(tail -n 1 lines.log)"
echo "PASS: after Ctrl-Z and fg the key came only with PTT"
