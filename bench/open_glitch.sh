#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long DTR and RTS stay up after the keying tty is opened, before
# LinuxLines puts them back: the kernel raises both on open, and a raised
# DTR keys the transmitter. Measured on a pseudo-terminal with the TIOCM
# shim, which raises the lines as the open returns and logs the drop.
#
#   bench/open_glitch.sh [BUILD_DIR] [OPENS]
#
# BUILD_DIR holds varno_serial_probe and libtiocm_shim.so (default build/),
# built with the tests: cmake --build build --target varno_serial_probe tiocm_shim
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
opens="${2:-1000}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
LD_PRELOAD="$build/libtiocm_shim.so" TIOCM_SHIM_LOG="$log" \
  "$build/varno_serial_probe" pty repeat "$opens" select 3FC 00 release >/dev/null
awk '
  $4 == "open" { t = $1; next }
  t && $4 == "TIOCMBIC" { printf "%.1f\n", ($1 - t) / 1000; t = 0 }' "$log" | sort -n | awk '
  { g[++n] = $1 }
  END {
    if (n == 0) { print "no opens measured"; exit 1 }
    p99 = int(n * 0.99); if (p99 < 1) p99 = 1
    printf "opens %d: DTR/RTS up for median %.1f us, p99 %.1f us, max %.1f us\n", n, g[int((n + 1) / 2)], g[p99], g[n]
  }'
