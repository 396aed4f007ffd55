#!/usr/bin/env bash
# The main job on a fresh sample machine.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bin"
platform=${1:-nt}
m="$root/build/demo-machine"
rm -rf "$m"
echo "== Creating a sample machine ($platform) in build/demo-machine"
"$bin/tidalix" machine create "$m" --platform "$platform"
echo
echo "== machine.ini"
cat "$m/machine.ini"
echo
echo "== The machine's drives"
(cd "$m" && find drive_c | sort)
