#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target of a fuzz build on its seed corpus, side by side on the machine's cores:
#
#   scripts/fuzz.sh [--jobs N] DIR [SECONDS]     each target for SECONDS (60)
#   scripts/fuzz.sh [--jobs N] --runs N DIR      each target for N executions
#
# The run fails when DIR/bin holds fewer targets than fuzz/ has *_fuzz.cpp sources (a target that
# did not build is never taken for one that passed), or when a target crashes, leaks, fails a
# check or ends without its final statistics. One line per target tells its executions, rate,
# coverage and result; a failed target's log follows the summary, its input is kept in
# DIR/crashes/ and every log in DIR/fuzz-logs/.
#
# Side by side, memory is what runs out first: ASan keeps 32 MB of freed memory per target (not
# its 256 MB; a use after free is still caught while the freed block waits), a target that passes
# 1 GB fails, and no more targets run at once than there are 512 MB of available memory.
set -eu -o pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
runs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
dir=${1:-build-fuzz}
available=$(awk '/^MemAvailable:/ {print int($2 / 524288)}' /proc/meminfo 2>/dev/null || echo 0)
if [ "${available:-0}" -ge 1 ] && [ "$available" -lt "$jobs" ]; then jobs=$available; fi
export ASAN_OPTIONS="quarantine_size_mb=32:${ASAN_OPTIONS:-}"
seconds=${2:-60}
crashes="$dir/crashes"
logs="$dir/fuzz-logs"
mkdir -p "$crashes" "$logs"

# Every source must have built into a target.
names=()
missing=()
for src in "$root"/fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" .cpp)
  names+=("$name")
  [ -x "$dir/bin/$name" ] || missing+=("$name")
done
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no *_fuzz.cpp sources in $root/fuzz" >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: ${#missing[@]} of ${#names[@]} targets not built in $dir/bin: ${missing[*]}" >&2
  exit 1
fi

if [ -n "$runs" ]; then
  limit=(-runs="$runs")
  what="$runs executions"
else
  limit=(-max_total_time="$seconds")
  what="${seconds}s"
fi
# The corpora of what the targets find are written as they grow: in memory where the host has it.
if [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm tidalix-fuzz-XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT

# One target: its own empty corpus folder for what it finds, the seeds beside it.
run_one() {
  local name=$1 seeds="$root/fuzz/corpus/${1%_fuzz}"
  local corpora=("$work/$name")
  mkdir -p "$work/$name"
  [ -d "$seeds" ] && corpora+=("$seeds")
  local rc=0
  "$dir/bin/$name" "${limit[@]}" -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$crashes/$name-" \
    "${corpora[@]}" > "$logs/$name.log" 2>&1 || rc=$?
  echo "$rc" > "$work/$name.rc"
}

echo "fuzz: ${#names[@]} targets, $what each, $jobs side by side"
start=$(date +%s)
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
wait || true

# A value of libFuzzer's final statistics ("stat::NAME: VALUE"), or "".
stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -n 1; }

failed=()
for name in "${names[@]}"; do
  log="$logs/$name.log"
  rc=$(cat "$work/$name.rc" 2>/dev/null || echo "?")
  executed=$(stat number_of_executed_units "$log")
  rate=$(stat average_exec_per_sec "$log")
  # The last status line: "#N DONE cov: C ft: F corp: U/SIZE ..."
  cov=$(grep -E '^#[0-9]+' "$log" | tail -n 1 | sed -nE 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)\/.*/cov \1, ft \2, corpus \3/p' || true)
  if [ "$rc" = 0 ] && [ -n "$executed" ] && [ "$executed" -gt 0 ]; then
    result=ok
  else
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    if [ "$rc" = 0 ]; then why="no statistics"; else why="exit $rc"; fi
    result="FAILED ($why${artifact:+, input $artifact})"
    failed+=("$name")
  fi
  printf '%-18s %10s runs %8s/s  %-34s %s\n' "$name" "${executed:-0}" "${rate:-0}" "${cov:-no coverage line}" "$result"
done
echo "fuzz: done in $(( $(date +%s) - start ))s"
for name in "${failed[@]}"; do
  echo "== $name: last lines of $logs/$name.log"
  grep -v '^TIDALIX_ANSWERS' "$logs/$name.log" | tail -n 40
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $crashes)" >&2
  exit 1
fi
