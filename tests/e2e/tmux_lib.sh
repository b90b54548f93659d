# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts: a private tmux server with one 80x25
# pane running the program under test, the pane read and typed at, the
# logger taken to its contest screen and quit, and the keying line waited
# for. A script that wants its logs shown on a failure defines its own
# fail after sourcing this.
set -euo pipefail
export LC_ALL=C.UTF-8
socket="varno-e2e-$$"
t() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { t kill-server 2>/dev/null || true; [ -n "${work:-}" ] && rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; pane >&2; exit 1; }

# start_pane <command>: a server with the measured settings, its one pane
# running the command as given.
start_pane() {
  t -u start-server \; set -s escape-time 10 \; set -g default-terminal tmux-256color \; \
    new-session -d -x 80 -y 25 -s e2e "$1"
}
# start <command...>: the program in the pane, which then shows its exit
# status as EXITED=n.
start() { start_pane "$*; echo EXITED=\$?; sleep 30"; }
# start_shell: an interactive bash in the pane, at its prompt "shell> ".
start_shell() {
  start_pane "env PS1='shell> ' bash --norc --noprofile -i"
  wait_for "shell>"
}
# new_server: the next start on a server of its own. The one running is
# killed; a new server on the socket of one still going down fails
# ("server exited unexpectedly"), so the socket gets a new name.
servers=0
new_server() {
  t kill-server 2>/dev/null || true
  servers=$((servers + 1))
  socket="varno-e2e-$$-$servers"
}

pane() { t capture-pane -p -t e2e; }
# wait_for <text>: polls the pane until it shows the text (10 s at most).
wait_for() {
  for _ in $(seq 1 200); do
    if pane | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  echo "FAIL: the pane never showed: $1" >&2
  pane >&2
  exit 1
}
keys() { t send-keys -t e2e "$@"; sleep 0.15; }

# to_contest: from the start-up's help through TIME OK? (the clock taken
# as it is) to the contest screen.
to_contest() {
  wait_for " H E L P "
  keys Escape
  wait_for " TIME OK? "
  keys Enter; keys Enter
  wait_for "TOT.SCORE"
}
# quit_to <text>: Alt-X answered with y, then waits for the text the pane
# shows once the program has ended (a shell's prompt).
quit_to() {
  keys M-x
  wait_for "Are you sure ?"
  keys y
  wait_for "$1"
}
# quit_contest: quit_to the exit status 0 that start shows.
quit_contest() { quit_to "EXITED=0"; }

# lines_in <file>: its lines, 0 while it is not there (a recorder's log
# before the first edge).
lines_in() { if [ -e "$1" ]; then wc -l < "$1"; else echo 0; fi; }
# until_keyed <count> <command...>: waits until what the command counts
# (the key's edges in a recorder's log) has grown beyond the count given,
# 15 s at most: the program has begun to key.
until_keyed() {
  local before="$1"
  shift
  for _ in $(seq 1 300); do
    [ "$("$@")" -gt "$before" ] && return 0
    sleep 0.05
  done
  fail "nothing was keyed"
}
# until_quiet <tenths> <command...>: waits until what the command counts
# has not grown for that many tenths of a second, 40 s at most: the
# message has been keyed to its end. Longer than a word space at the
# speed keyed.
until_quiet() {
  local tenths="$1" last now quiet=0
  shift
  last="$("$@")"
  for _ in $(seq 1 400); do
    sleep 0.1
    now="$("$@")"
    if [ "$now" = "$last" ]; then
      quiet=$((quiet + 1))
      [ "$quiet" -ge "$tenths" ] && return 0
    else
      quiet=0
      last="$now"
    fi
  done
  fail "the keying never went quiet"
}
# keyed_then_quiet <count> <tenths> <command...>: until_keyed, then
# until_quiet.
keyed_then_quiet() {
  local before="$1" tenths="$2"
  shift 2
  until_keyed "$before" "$@"
  until_quiet "$tenths" "$@"
}

# hold_pty <seconds>: a pseudo-terminal as a keying port's device, its
# master held open that long by a child; sets device, and holder to the
# child's pid for the script's trap.
hold_pty() {
  python3 -c 'import os, pty, sys, time
m, s = pty.openpty()
print(os.ttyname(s), flush=True)
time.sleep(float(sys.argv[1]))' "$1" > pty.name &
  holder=$!
  for _ in $(seq 1 100); do [ -s pty.name ] && break; sleep 0.05; done
  device="$(cat pty.name)"
  [ -n "$device" ] || fail "no pseudo-terminal"
}
# start_emulator <emulator> [words...]: the WinKeyer emulator on a
# pseudo-terminal linked as wk, logging to wk.log, both in $work; sets
# emulator_pid for the script's trap.
start_emulator() {
  local emulator="$1"
  shift
  "$emulator" --link "$work/wk" --log "$work/wk.log" "$@" &
  emulator_pid=$!
  for _ in $(seq 1 100); do [ -L "$work/wk" ] && break; sleep 0.05; done
  [ -L "$work/wk" ] || fail "the emulator made no pseudo-terminal"
}
# stop_emulator: ends the emulator (its master closes, as a keyer pulled
# out) and waits until it has written the whole log.
stop_emulator() {
  kill -TERM "$emulator_pid"
  wait "$emulator_pid" || true
  emulator_pid=""
}
