#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger in tmux with --practice: the keying port is never opened
# (COM4 is a named pipe whose reader would stop waiting if it were), the
# panel says SIM, the port words are refused, the record gets its header,
# SIM shows the report, the quit adds the run's line to PRACTICE.CSV and
# names the seed; the band is heard through the wav: file without a tone.
# A contest's log (QSOs and no .SIM) is refused with exit 2, nothing
# written.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }
reader=""
trap '[ -n "$reader" ] && kill "$reader" 2>/dev/null; cleanup' EXIT

# LA9XX in Østfold, keying COM4 (748).
parameters() {
  printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n748\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
    "CQ TEST  LA9XX/B LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3"
}
parameters > PRACTICE.PAR
mkfifo com4
cat com4 > opened &
reader=$!

start "VARNO_COM4=$work/com4 VARNO_RIGCTLD=localhost:1 VARNO_SIDETONE=wav:$work/band.wav $varno --practice=42 2>$work/err"
to_contest
pane | grep -qF "PORT CW   :   SIM" || fail "the panel's port is not SIM"
grep -qx "SEED 42" PRACTICE.SIM || fail "PRACTICE.SIM has no seed: $(cat PRACTICE.SIM)"
keys -l COM4; keys Enter
wait_for "Practice: no port is keyed"
keys -l SIM; keys Enter
wait_for "PRACTICE REPORT, in full in PRACTICE.SIM"
quit_contest
grep -qF "varno: practice seed 42, the record and the report in PRACTICE.SIM" err || fail "the seed not named: $(cat err)"
grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2},42,60,0,0,0,0,0$' PRACTICE.CSV || fail "PRACTICE.CSV: $(cat PRACTICE.CSV)"
[ "$(grep -c '^REPORT ' PRACTICE.SIM)" -eq 2 ] || fail "not two reports: $(cat PRACTICE.SIM)"
[ "$(wc -c < band.wav)" -gt 48000 ] || fail "the band was not heard in band.wav"
kill -0 "$reader" 2>/dev/null || fail "COM4 was opened"
pane | grep -qF "Radio" && fail "the radio was asked for"
new_server

# A contest's log.
parameters > CONTEST.PAR
head -c 53 /dev/zero > CONTEST.LOG
start "VARNO_SIDETONE=off $varno --practice contest 2>$work/err"
wait_for "EXITED=2"
grep -qx "varno: CONTEST.LOG holds QSOs and has no CONTEST.SIM: practice keeps to a log of its own" err ||
  fail "refused as: $(cat err)"
[ ! -e CONTEST.SIM ] && [ ! -e .CONTEST.LCK ] || fail "the refusal wrote a file: $(ls -A)"
echo "practice: passed"
