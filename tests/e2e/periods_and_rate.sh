#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger in tmux with the contest's periods and the rate named:
# started in the third period by the clock, the entry line is in part 3
# and the check area says from when; a QSO is logged in part 3 and the key
# hints count it.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }

# Half-hour periods around now, the third beginning this minute.
hhmm() { printf '%02d%02d' $(((($1 + 1440) % 1440) / 60)) $(((($1 + 1440) % 1440) % 60)); }
now=$((10#$(date -u +%H) * 60 + 10#$(date -u +%M)))
periods="$(hhmm $((now - 60)))-$(hhmm $((now - 30))),$(hhmm $((now - 30)))-$(hhmm "$now")"
periods="$periods,$(hhmm "$now")-$(hhmm $((now + 30))),$(hhmm $((now + 30)))-$(hhmm $((now + 60)))"

# LA9XX in Østfold, no keying port.
printf 'LA9XX/B\r\nB\r\n\x9dST\r\nOP\r\nHOME\r\nPORTABLE\r\nA\r\n0\r\n%s\r\n\r\n%s\r\n%s\r\n\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n32\r\n0\r\n0\r\nFALSE\r\n' \
  "CQ TEST  LA9XX/B LA9XX/B" "TU  LA9XX/B" "LA9XX/B" "QRZ ? LA9XX/B" "RST?" "?" "SRI QSO B4 " "%1 %4 %2 %3" > CLK.PAR

start "VARNO_PERIODS=$periods VARNO_RATE=1 VARNO_COM1=none VARNO_COM2=none VARNO_COM3=none VARNO_COM4=none VARNO_LPT1=none VARNO_LPT2=none VARNO_LPT3=none VARNO_SIDETONE=off $varno clk"
wait_for " H E L P "
keys Escape
wait_for " TIME OK? "
keys Enter; keys Enter
wait_for " Part 3 from $(hhmm "$now") "
wait_for "Rate 0/h 10m 0/h"
entry="$(pane | sed -n 10p)"
[ "${entry:55:3}" = "(3)" ] || fail "the entry line's part"

keys -l "LA2XYZ/C"; keys Enter; keys Enter; keys Enter
keys -l "AKE"; keys Enter
wait_for "Rate 1/h 10m 6/h"

keys M-x
wait_for "Are you sure ?"
keys y
wait_for "EXITED=0"
[ "$(wc -c < CLK.LOG)" -eq 53 ] || fail "the QSO was not logged"
[ "$(od -An -tu1 -j52 -N1 CLK.LOG | tr -d ' ')" = 3 ] || fail "the QSO is not in part 3"
echo "1 passed, 0 failed"
