#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given seconds, on its seed corpus. A target that
# finds a crash, a leak or a failed check fails the run; its input is kept in build-fuzz/crashes/.
set -eu -o pipefail
dir=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
crashes="$dir/crashes"
mkdir -p "$crashes"
failed=()
shopt -s nullglob
for f in "$dir"/bin/*_fuzz; do
  name=$(basename "$f")
  seeds="$root/fuzz/corpus/${name%_fuzz}"
  work=$(mktemp -d)
  corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  echo "== $name for ${seconds}s"
  if "$f" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/$name-" \
       "${corpora[@]}" > "$work.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$work.log" || true
  else
    tail -n 40 "$work.log"
    failed+=("$name")
  fi
  rm -rf "$work" "$work.log"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $crashes)" >&2
  exit 1
fi
