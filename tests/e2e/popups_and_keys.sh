#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two popups and a field on the real terminal; PC glyphs on the pane; F1,
# Alt-x, Ctrl-Left, Shift-F3 and ø sent by tmux arrive as the PC's codes.
. "$(dirname "$0")/tmux_lib.sh"
demo="$1"
work="$(mktemp -d)"
cd "$work"
start "$demo"
wait_for "CALL:"
wait_for "INNER"
pane | grep -qF "GLYPHS Øøß█■↑↓╔═╗" || { echo "FAIL: glyphs"; pane; exit 1; }
pane | grep -qF "OUTER" || { echo "FAIL: the covered popup is not shown"; pane; exit 1; }
pane | grep -qF "┌" || { echo "FAIL: the covered popup has no single frame"; pane; exit 1; }
keys -l "LA1ABC"
keys Enter
wait_for "FIELD:LA1ABC"
pane | grep -qF "INNER" && { echo "FAIL: the popups were not closed"; pane; exit 1; }
keys F1
keys M-x
keys C-Left
keys S-F3
keys -l "ø"
keys Enter
wait_for "DONE"
pane | grep -qF "KEYS: 3B00 2D00 7300 5600 009B" || { echo "FAIL: key codes"; pane; exit 1; }
keys q
wait_for "EXITED=0"
pane | grep -qF "DONE" && { echo "FAIL: the alternate screen was not left"; pane; exit 1; }
echo "1 passed, 0 failed"
