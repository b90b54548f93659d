# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts: a private tmux server with one 80x25
# pane running the program under test.
set -euo pipefail
export LC_ALL=C.UTF-8
socket="varno-e2e-$$"
t() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { t kill-server 2>/dev/null || true; [ -n "${work:-}" ] && rm -rf "$work"; }
trap cleanup EXIT

# start <command...>: a server with the measured settings, then the program.
start() {
  t -u start-server \; set -s escape-time 10 \; set -g default-terminal tmux-256color \; \
    new-session -d -x 80 -y 25 -s e2e "$*; echo EXITED=\$?; sleep 30"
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
