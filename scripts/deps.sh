#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are present. As root it installs what is
# missing with apt-get; otherwise it names the apt-get line to run and fails.
set -eu
need=(cmake ninja-build g++ clang lld libclang-rt-14-dev pkg-config libsqlite3-dev libgtest-dev
      libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev python3)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}"; }
else
  echo "missing Debian packages; run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
