#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Job control in an interactive bash: the logger stopped from outside
# gives the terminal back to the shell, and after fg takes it again and
# draws its whole screen; keys then reach the program, not the echo.
. "$(dirname "$0")/tmux_lib.sh"
varno="$1"
work="$(mktemp -d)"
cd "$work"
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }

t -u start-server \; set -s escape-time 10 \; set -g default-terminal tmux-256color \; \
  new-session -d -x 80 -y 25 -s e2e "env PS1='shell> ' bash --norc --noprofile -i"
wait_for "shell>"
keys -l "$varno e2e"; keys Enter
wait_for "C  A  L  L      :"
pid="$(pgrep -P "$(t display -p -t e2e '#{pane_pid}')" -x varno)" || fail "no varno under the shell"

# SIGSTOP cannot be caught: the screen stays, and only SIGCONT tells.
for stop in TSTP STOP TSTP; do
  kill -"$stop" "$pid"
  wait_for "Stopped"
  if [ "$stop" = TSTP ]; then
    sleep 0.3
    pane | grep -qF "C  A  L  L      :" && fail "SIG$stop: the logger's screen stayed"
  fi
  keys -l "clear"; keys Enter
  wait_for "shell>"
  keys -l "fg"; keys Enter
  wait_for "C  A  L  L      :"
done

# Raw again: each key goes to the call field as typed, Enter is Enter.
keys -l "LA1ABC"; keys Enter
wait_for " VARNO "
pane | grep -qF "LA1ABC" || fail "the call typed is not in its field"
keys Escape; keys Escape
keys -l "echo EXIT=\$?"; keys Enter
wait_for "EXIT="
echo "1 passed, 0 failed"
