#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger keys the radio's own keyer through a recording stand-in
# for Hamlib's rig daemon (VARNO_COM1=rigctld): F1 goes out word by word
# as "b WORD" after its speed, Esc in the middle of the CQ sends
# "\stop_morse" and no word of that CQ follows it, and the quit stops the
# radio's keyer once more. The frequency poller talks to the same daemon
# on a connection of its own.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
stand_in="$(cd "$(dirname "$0")/../../bench" && pwd)/fake_rigctld.py"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; cat rig.log >&2 2>/dev/null || true; exit 1; }
daemon_pid=""
trap '[ -n "$daemon_pid" ] && kill $daemon_pid 2>/dev/null; cleanup' EXIT

# The stand-in: a radio on 40 m in CW that takes the keyer's commands;
# every line it is sent but the polls, in rig.log as it comes.
python3 "$stand_in" --port-file port --record rig.log &
daemon_pid=$!
for _ in $(seq 1 100); do [ -s port ] && break; sleep 0.05; done
[ -s port ] || { echo "FAIL: the stand-in did not start" >&2; exit 1; }
port="$(cat port)"

# LA9XX in Østfold keying COM1 (3FCh = 1020), speed 32.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n1020\r\n%s\r\n%s\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST LA9XX/B LA9XX/B" "5NN %3" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > TEST.PAR

start "VARNO_RIGCTLD=127.0.0.1:$port VARNO_COM1=rigctld VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno test"
wait_for " H E L P "
keys Escape
wait_for " TIME OK? "
keys Enter; keys Enter
wait_for "TOT.SCORE"

seen() { grep -cxF -- "$1" rig.log 2>/dev/null || true; }
wait_line() {  # wait_line <line> <count>
  for _ in $(seq 1 300); do [ "$(seen "$1")" -ge "$2" ] && return 0; sleep 0.05; done
  fail "the daemon never got \"$1\" ($2)"
}

# The whole CQ, a word at a time after its speed.
keys F1
wait_line "b LA9XX/B" 2
words="$(grep -E '^(b |L KEYSPD)' rig.log | tr '\n' '|')"
[[ "$words" =~ ^L\ KEYSPD\ [0-9]+\|b\ CQ\|b\ TEST\|b\ LA9XX/B\|b\ LA9XX/B\|$ ]] || fail "the CQ went as: $words"

# Esc once its first word has gone: the radio is stopped, and no later
# word of that CQ is sent.
keys F1
wait_line "b CQ" 2
keys Escape
wait_line '\stop_morse' 1
sleep 3
after="$(sed -n '/^\\stop_morse$/,$p' rig.log | grep -c '^b ' || true)"
[ "$after" = 0 ] || fail "words after the stop: $(sed -n '/^\\stop_morse$/,$p' rig.log)"

keys M-x
wait_for "Are you sure"
keys y
wait_for "EXITED=0"
[ "$(seen '\stop_morse')" -ge 2 ] || fail "the quit did not stop the radio's keyer"
echo "rig keyer: ok"
