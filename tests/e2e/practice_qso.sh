#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A practice QSO worked on the real binary in tmux, answered from the
# record as an operator would from the band: F1, the first station's call
# from NAME.SIM, Ins, its county when it sends it, "+", then SIM: the
# report's verdict is OK. The same seed and the same keys twice give the
# same transmissions in the same order. The practice times in the record
# follow when tmux delivered each key (the engine's tick at the key), so
# they are left out of the comparison. The texts do not depend on the
# keys' timing as long as each key falls in the same quiet stretch: after
# the first reply to a CQ or a TU the script waits out the 0.6 s in which
# every other reply starts, and acts long before the 3 s the callers wait
# after their call before they call again.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
seed="${2:-3}"  # seed 3: four callers answer the first CQ
work="$(mktemp -d)"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }

parameters() {
  printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n748\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
    "CQ TEST  LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3"
}
# The transmissions, each "call text", in the record's order, up to the
# first report.
transmissions() { sed -n '/^REPORT /q; s/^[0-9]*\.[0-9] //p' "$1"; }
# wait_line <file> <extended regex>: the record's first line matching it
# (15 s at most).
wait_line() {
  for _ in $(seq 1 300); do
    if line="$(grep -m1 -E -- "$2" "$1" 2>/dev/null)"; then echo "$line"; return 0; fi
    sleep 0.05
  done
  fail "the record never held /$2/: $(cat "$1")"
}

one_run() {
  local dir="$work/$1"
  mkdir -p "$dir"
  cd "$dir"
  parameters > DRILL.PAR
  start "VARNO_SIDETONE=wav:$dir/band.wav $varno --practice=$seed DRILL 2>$dir/err"
  wait_for " H E L P "
  keys Escape
  wait_for " TIME OK? "
  keys Enter; keys Enter
  wait_for "TOT.SCORE"
  keys F1
  local first call county
  first="$(wait_line DRILL.SIM '^[0-9]+\.[0-9] ')"
  call="$(echo "$first" | cut -d' ' -f2)"
  sleep 1
  keys -l "$call"; keys IC
  local exchange
  exchange="$(wait_line DRILL.SIM "^[0-9]+\.[0-9] $call (5NN|599) ")"
  county="$(echo "$exchange" | awk '{print $NF}')"
  keys Space; keys -l "$county+"
  # The TU is over when the pile-up calls again.
  local after
  after="$(grep -c '' DRILL.SIM)"
  for _ in $(seq 1 300); do
    [ "$(grep -c '' DRILL.SIM)" -gt "$after" ] && break
    sleep 0.05
  done
  [ "$(grep -c '' DRILL.SIM)" -gt "$after" ] || fail "nobody called after the TU: $(cat DRILL.SIM)"
  sleep 1
  keys -l SIM; keys Enter
  wait_for "PRACTICE REPORT, in full in DRILL.SIM"
  keys M-x
  wait_for "Are you sure ?"
  keys y
  wait_for "EXITED=0"
  t kill-server
  # The next run on a server of its own: a new one on the socket of the
  # one just killed can meet it still going down.
  socket="$socket-$1"
  grep -qxE "QSO 1 $call $county [0-9] [0-9]+ OK" DRILL.SIM || fail "no OK for $call $county: $(cat DRILL.SIM)"
  grep -qx "QSOS 1 OK 1 BUSTED-CALL 0 BUSTED-COUNTY 0 NIL 0 DUPE 0" DRILL.SIM || fail "the count: $(cat DRILL.SIM)"
  [ "$(wc -c < band.wav)" -gt 48000 ] || fail "the band was not heard in band.wav"
}

one_run a
one_run b
transmissions "$work/a/DRILL.SIM" > "$work/a.txt"
transmissions "$work/b/DRILL.SIM" > "$work/b.txt"
[ -s "$work/a.txt" ] || fail "no transmissions"
diff "$work/a.txt" "$work/b.txt" >&2 || fail "two runs with seed $seed sent different texts"
echo "practice_qso: passed"
