#!/usr/bin/env bash
# cmake --install puts the program, its README and its manual page in
# place and nothing else (no test, no build output); the manual page
# renders without a warning.
# install.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$1"
source_dir="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! cmake --install "$build" --prefix "$work/prefix" >"$work/log" 2>&1; then
  cat "$work/log" >&2
  fail "cmake --install failed"
fi
installed="$(cd "$work/prefix" && find . \( -type f -o -type l \) | sort)"
expected="./bin/varno
./share/doc/varno/README.md
./share/man/man1/varno.1"
[ "$installed" = "$expected" ] || fail "installed:
$installed
expected:
$expected"
[ -x "$work/prefix/bin/varno" ] || fail "bin/varno is not executable"

# As man -l shows it, without bold or underline to read around.
groff -man -Tutf8 -ww -P-cbou "$source_dir/docs/varno.1" >"$work/page" 2>"$work/warnings" ||
  fail "groff could not render the manual page"
[ -s "$work/warnings" ] && fail "the manual page: $(cat "$work/warnings")"
for section in NAME SYNOPSIS DESCRIPTION KEYS ENVIRONMENT FILES "EXIT STATUS"; do
  grep -qx "$section" "$work/page" || fail "the manual page has no $section"
done

[ "$failures" -eq 0 ] || exit 1
echo "install: passed"
