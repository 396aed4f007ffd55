#!/usr/bin/env bash
# Runs every benchmark of a bench build.
set -eu
dir=${1:-build-bench}
shopt -s nullglob
for b in "$dir"/bin/*_bench; do
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
