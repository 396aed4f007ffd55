#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes sure the Debian packages the build needs are present: the native build and its tests,
# the mingw-w64 cross toolchains for the 32-bit and 64-bit Windows builds, and Wine (32-bit, from
# the i386 architecture, and 64-bit beside it for the prefixes that play a 64-bit Windows) with
# Xvfb for the tests that run the Windows programs, and NSIS for the sample installers. As root it installs what
# is missing with apt-get; otherwise it names the apt-get line to run and fails.
set -eu
need=(cmake ninja-build g++ clang lld libclang-rt-14-dev pkg-config libsqlite3-dev libgtest-dev
      libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev python3
      python3-pefile  # the tests read the Windows programs' manifests with it
      gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686
      gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
      wine wine32:i386 wine64 xvfb xauth imagemagick
      nsis  # make windows builds the sample products' NSIS installers with its makensis
      python3-pyte  # the terminal screen tests read what a box writes with a second emulator
      strace  # make bench counts the uninstall's system calls with it
      zsh fish  # the tests load the tool's completion into each shell
      lintian)  # make dist checks the Debian package with it
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
i386=yes
dpkg --print-foreign-architectures | grep -qx i386 || i386=no
if [ "$(id -u)" -eq 0 ]; then
  echo "installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$i386" = no ]; then
    dpkg --add-architecture i386
    apt-get update >/dev/null
  fi
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}"; }
else
  echo "missing Debian packages; run:" >&2
  [ "$i386" = yes ] || echo "  sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
