#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The terminal and the locale: TERM unset or dumb is refused in one line
# with exit 2 before any file or the terminal is touched; in a locale that
# is not UTF-8 the screen is drawn in plain ASCII, not UTF-8 bytes.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }

for term in unset "" dumb; do
  code=0
  if [ "$term" = unset ]; then
    env -u TERM "$varno" TEST </dev/null >out 2>err || code=$?
  else
    TERM="$term" "$varno" TEST </dev/null >out 2>err || code=$?
  fi
  [ "$code" = 2 ] || fail "TERM $term: exit $code"
  [ "$(wc -l <err)" = 1 ] && grep -q "^varno: TERM" err || fail "TERM $term said: $(cat err)"
  [ ! -s out ] || fail "TERM $term wrote on standard output"
  rm out err
  [ -z "$(ls -A)" ] || fail "TERM $term left $(ls -A)"
done

start "LC_ALL=C VARNO_SIDETONE=off $varno test"
wait_for "+-----"
pane | grep -q "C  A  L  L      :" || fail "the setup screen is not there"
pane | LC_ALL=C grep -q "[^ -~]" && fail "a byte outside ASCII on the screen"
keys Escape
wait_for "EXITED=0"
echo "1 passed, 0 failed"
