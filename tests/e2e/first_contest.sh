#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real logger in tmux: a first run through the station setup, two QSOs,
# quit, and a restart that shows the log again.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }

start "$varno e2e"
wait_for "C  A  L  L      :"
keys -l "LA1ABC"; keys Enter
wait_for " VARNO "
keys Enter                      # the first county, Oslo
keys -l "Kari"; keys Enter
keys Enter; keys Enter          # the two addresses
wait_for " CATEGORY "
keys Enter
wait_for " CW PORT "
keys Enter
wait_for "Enter to accept,ESC to QUIT..."
keys Enter
wait_for " H E L P "
keys Escape
wait_for " TIME OK? "
keys Enter; keys Enter
wait_for "TOT.SCORE"

keys -l "LA2XYZ/C"; keys Enter; keys Enter; keys Enter
keys -l "AKE"; keys Enter
keys -l "LA3QQ/D"; keys Space
keys -l "HED+"
wait_for "SUM   2    4   2"           # the second commit has reached the score panel
[ "$(stat -c %s E2E.LOG)" = 106 ] || fail "the log does not hold two records after the commits"
keys M-x
wait_for "Are you sure ?"
keys y
wait_for "EXITED=0"
[ "$(grep -c $'\r' E2E.PAR)" = 22 ] || fail "the parameter file has not 22 lines"
head -1 E2E.PAR | grep -q "^LA1ABC/A"$'\r' || fail "own call"
grep -aq "LA2XYZ/C" E2E.LOG && grep -aq "LA3QQ/D" E2E.LOG || fail "calls missing in the log"

new_server
start "$varno E2E"
wait_for " H E L P "
keys Escape
wait_for " TIME OK? "
keys Enter; keys Enter
wait_for "LA3QQ/D"
pane | grep -qF "LA2XYZ/C" || fail "the restart did not show the log"
keys M-x; keys Enter
wait_for "EXITED=0"
[ "$(stat -c %s E2E.LOG)" = 106 ] || fail "the log changed size on the second quit"
echo "1 passed, 0 failed"
