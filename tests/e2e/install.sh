#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install puts the program, its README, its manual page and the
# documents a Debian package carries in place and nothing else (no test,
# no build output); the manual page renders without a warning and is
# installed gzipped the way Debian wants (no name or time inside), and
# --strip strips the program.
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
./share/doc/varno/changelog.Debian.gz
./share/doc/varno/copyright
./share/lintian/overrides/varno
./share/man/man1/varno.1.gz"
[ "$installed" = "$expected" ] || fail "installed:
$installed
expected:
$expected"
[ -x "$work/prefix/bin/varno" ] || fail "bin/varno is not executable"
for gz in share/man/man1/varno.1.gz share/doc/varno/changelog.Debian.gz; do
  # gzip -n leaves the name flag (byte 3, bit 3) clear and the time (bytes 4-7) zero.
  [ "$(od -An -tx1 -j3 -N5 "$work/prefix/$gz" | tr -d ' ')" = 0000000000 ] || fail "$gz holds a name or a time"
done
cmp -s <(gzip -dc "$work/prefix/share/man/man1/varno.1.gz") "$source_dir/docs/varno.1" ||
  fail "the installed manual page is not docs/varno.1"
gzip -dc "$work/prefix/share/doc/varno/changelog.Debian.gz" | head -n1 | grep -q '^varno ([0-9.]*-[0-9]*) unstable;' ||
  fail "the changelog does not begin with the package's version"

if ! cmake --install "$build" --prefix "$work/stripped" --strip >"$work/log" 2>&1; then
  cat "$work/log" >&2
  fail "cmake --install --strip failed"
fi
file "$work/stripped/bin/varno" | grep -q ", stripped" || fail "--strip left $(file "$work/stripped/bin/varno")"

# As man -l shows it, without bold or underline to read around.
groff -man -Tutf8 -ww -P-cbou "$source_dir/docs/varno.1" >"$work/page" 2>"$work/warnings" ||
  fail "groff could not render the manual page"
[ -s "$work/warnings" ] && fail "the manual page: $(cat "$work/warnings")"
for section in NAME SYNOPSIS DESCRIPTION KEYS ENVIRONMENT FILES "EXIT STATUS"; do
  grep -qx "$section" "$work/page" || fail "the manual page has no $section"
done

[ "$failures" -eq 0 ] || exit 1
echo "install: passed"
