#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given seconds, on its seed corpus.
set -eu
dir=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
for f in "$dir"/bin/*_fuzz; do
  name=$(basename "$f")
  seeds="$root/fuzz/corpus/${name%_fuzz}"
  work=$(mktemp -d)
  echo "== $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -print_final_stats=1 "$work" ${seeds:+$( [ -d "$seeds" ] && echo "$seeds")} 2>&1 | tail -n 12
  rm -rf "$work"
done
