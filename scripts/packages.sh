#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages varno needs when they are missing. As root it
# installs them; anyone else is told the one line to run.
#   scripts/packages.sh          what the build and the tests need
#   scripts/packages.sh --bench  and what bench/run measures beside varno or
#                                loads the machine with: TLF, the keyer
#                                daemon cwdaemon, stress-ng (optional)
#   scripts/packages.sh fuzz     and clang's libFuzzer runtime, for
#                                scripts/fuzz
#   scripts/packages.sh package  and lintian, hardening-check (devscripts),
#                                debhelper and autopkgtest, for
#                                scripts/package
set -euo pipefail

# dpkg-dev and file: the Debian package (cpack -G DEB); groff-base: the
# manual page test; libhamlib-utils: the rig daemon of the end-to-end run;
# python3: the end-to-end tests and bench/torture; clang-14: the
# thread-safety analysis of scripts/test.
packages=(g++ cmake make pkg-config libtermkey-dev libasound2-dev libgtest-dev tmux dpkg-dev file groff-base
          libhamlib-utils python3 clang-14)
if [ "${1:-}" = "--bench" ]; then
  packages+=(tlf cwdaemon stress-ng)
fi
if [ "${1:-}" = fuzz ]; then
  packages+=(libclang-rt-14-dev)
fi
if [ "${1:-}" = package ]; then
  packages+=(lintian devscripts debhelper autopkgtest)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "varno needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]} ..." >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq "${missing[@]}" >/dev/null
