#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real binary asked for its usage and its version with no terminal at
# all: each answers on standard output and ends with 0, and the folder
# stays empty. A log name under the same conditions ends at the terminal,
# so the two words cannot have reached it. A command line it cannot take
# (an unknown option, a second word, a name with a folder) is refused on
# standard error with exit 2, before anything is touched. The usage and
# the manual page name every VARNO_ variable the program reads (a string
# literal of the name alone, as getenv takes it) or the README documents.
# command_line.sh VARNO SOURCE_DIR VERSION
set -uo pipefail
varno="$1"
source_dir="$2"
version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
cd "$work/folder"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Devices and sound pointed into the folder: a file there would show that
# a port or the sidetone was opened.
run() {  # run WORD...: exit code in $code, output in $work/out and $work/err
  VARNO_SIDETONE="wav:$work/folder/tone.wav" VARNO_COM1="$work/folder/com1" VARNO_LPT1="$work/folder/lpt1" \
    setsid --wait "$varno" "$@" </dev/null >"$work/out" 2>"$work/err"
  code=$?
}
folder_empty() { [ -z "$(ls -A "$work/folder")" ]; }

run --help
[ "$code" -eq 0 ] || fail "--help ended with $code"
[ -s "$work/err" ] && fail "--help wrote on standard error: $(cat "$work/err")"
head -n1 "$work/out" | grep -qx 'Usage: varno \[NAME\]' || fail "--help: $(head -n1 "$work/out")"
for line in '  NAME.LOG ' '  .NAME.LCK ' '  32   the log is in use by another varno'; do
  grep -qF -- "$line" "$work/out" || fail "--help does not say '$line'"
done
folder_empty || fail "--help left $(ls -A "$work/folder")"

run --version
[ "$code" -eq 0 ] || fail "--version ended with $code"
[ -s "$work/err" ] && fail "--version wrote on standard error: $(cat "$work/err")"
[ "$(head -n1 "$work/out")" = "varno $version" ] || fail "--version printed '$(head -n1 "$work/out")', not 'varno $version'"
grep -qx 'License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.' "$work/out" ||
  fail "--version does not name the licence"
folder_empty || fail "--version left $(ls -A "$work/folder")"

# The short forms answer as the long ones do.
for pair in "-h --help" "-V --version"; do
  set -- $pair
  run "$2"
  long="$(cat "$work/out")"
  run "$1"
  [ "$code" -eq 0 ] && [ "$(cat "$work/out")" = "$long" ] || fail "$1 is not $2 (exit $code)"
done

# A command line varno cannot take: one line on standard error that begins
# with "varno: ", the usage line, exit 2, nothing on standard output and
# nothing touched, as GNU programs refuse theirs.
while IFS='|' read -r words said; do
  read -ra argv <<<"$words"
  run "${argv[@]}"
  [ "$code" -eq 2 ] || fail "varno $words ended with $code"
  [ -s "$work/out" ] && fail "varno $words wrote on standard output: $(cat "$work/out")"
  expected="varno: $said
Usage: varno [NAME]
Try 'varno --help' for more information."
  [ "$(cat "$work/err")" = "$expected" ] || fail "varno $words said:
$(cat "$work/err")"
  folder_empty || fail "varno $words left $(ls -A "$work/folder")"
done <<'EOF_CASES'
-x|unrecognized option '-x'
--hlep|unrecognized option '--hlep'
TEST -x|unrecognized option '-x'
a b|extra operand 'b'
a/b|'a/b': a log name cannot hold a '/'; start varno in the log's folder
EOF_CASES

# Any other word is a log name, and after "--" one that begins with "-":
# without a terminal the run ends before it touches a file.
for words in TEST "-- -x"; do
  read -ra argv <<<"$words"
  run "${argv[@]}"
  [ "$code" -eq 1 ] || fail "$words without a terminal ended with $code"
  grep -q "^varno: .*terminal" "$work/err" || fail "$words without a terminal said '$(cat "$work/err")'"
  folder_empty || fail "$words without a terminal left $(ls -A "$work/folder")"
done

run --help
names="$( (grep -rhoE '"VARNO_[A-Z0-9_]+"' "$source_dir/src" | tr -d '"'; grep -ohE 'VARNO_[A-Z0-9_]+' "$source_dir/README.md") |
  sort -u)"
[ -n "$names" ] || fail "no VARNO_ variable found in the source"
for name in $names; do
  grep -qF "$name" "$work/out" || fail "--help does not name $name"
  grep -qF "$name" "$source_dir/docs/varno.1" || fail "the manual page does not name $name"
done

[ "$failures" -eq 0 ] || exit 1
echo "command line: passed"
