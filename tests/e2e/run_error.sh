#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The run-time error report on standard error, as the real binary prints it
# once the terminal is back: a second varno on a log in use ends with
# "varno: Runtime error 32 at ...", exit 32, and every line it wrote on
# standard error begins with "varno: ". A sidetone that cannot be had is not
# said beside the refusal: the refusal is the one line.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }

start "$varno E2E"
wait_for "C  A  L  L      :"
t new-window -d -t e2e "VARNO_SIDETONE=hw:99 $varno e2e 2>'$work/err'; echo \$? >'$work/code'"
for _ in $(seq 1 200); do
  [ -s "$work/code" ] && break
  sleep 0.05
done
[ -s "$work/code" ] || fail "the second varno did not end"
[ "$(cat "$work/code")" = 32 ] || fail "the second varno ended with $(cat "$work/code")"
head -n1 "$work/err" | grep -qx "varno: Runtime error 32 at opening E2E.LOG: the log is in use by another varno" ||
  fail "the second varno said: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" = 1 ] || fail "more than the refusal: $(cat "$work/err")"
grep -qv '^varno: ' "$work/err" && fail "a line without 'varno: ': $(grep -v '^varno: ' "$work/err")"
keys Escape
echo "run error: passed"
