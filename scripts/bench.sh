#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark of a bench build, then prints the table of goals: each job's ratio to its
# physical limit (minimum and median over interleaved rounds) beside its goal and the median
# times of both sides, and the system calls per deleted file. Exits non-zero on a missed goal.
set -eu
dir=${1:-build-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
shopt -s nullglob
benches=("$dir"/bin/*_bench)
if [ ${#benches[@]} -eq 0 ]; then
  echo "no benchmarks in $dir/bin" >&2
  exit 1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
for b in "${benches[@]}"; do
  name=$(basename "$b")
  echo "== $name"
  run=("$b")
  # The Wine benchmarks show boxes: on a display of their own when there is none, and not at
  # all (they say why) when Wine or Xvfb is missing.
  if [ "$name" = wine_bench ] && [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    run=("$root/scripts/with-display.sh" "$b")
  fi
  "${run[@]}" --benchmark_counters_tabular=true --benchmark_out="$out/$name.json" --benchmark_out_format=json
done
python3 - "$out"/*.json <<'PY'
import json, sys
rows, notes = [], []
for path in sys.argv[1:]:
    for b in json.load(open(path))["benchmarks"]:
        label = b.get("label", "")
        if b.get("error_occurred"):
            notes.append("%s: not run (%s)" % (b["name"], b.get("error_message", "")))
            continue
        if "per_entry_us" in b:
            notes.append("%s: %.2f us per entry beyond the one read of the block" % (label.split("|")[0].strip(),
                                                                                   b["per_entry_us"]))
        if "|" not in label:
            continue
        job, limit = [s.strip() for s in label.split("|", 1)]
        goal = b.get("goal", 0)
        if "per_file" in b:
            v = b["per_file"]
            rows.append((job, limit, "%.2f" % v, "%.2f" % v, "<= %g" % goal, "-", "-", v <= goal))
        else:
            lo, med = b["ratio_min"], b["ratio_median"]
            rows.append((job, limit, "%.2f" % lo, "%.2f" % med, "<= %g" % goal, "%.1f" % b.get("job_ms", 0),
                         "%.1f" % b.get("limit_ms", 0), med <= goal))
print()
head = ("job", "limit it is measured against", "min", "median", "goal", "job ms", "limit ms")
n = len(head)
widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(n)]
fmt = "| " + " | ".join("%%-%ds" % w for w in widths) + " | %s |"
print(fmt % (head + ("met",)))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|-----|")
for r in rows:
    print(fmt % (r[:n] + ("yes" if r[n] else "NO",)))
for note in notes:
    print(note)
missed = [r[0] for r in rows if not r[-1]]
if not rows:
    sys.exit("no benchmark reported a ratio")
if missed:
    sys.exit("missed goals: " + "; ".join(missed))
PY
