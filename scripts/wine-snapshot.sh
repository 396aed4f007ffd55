# SPDX-License-Identifier: MIT
# What the roads on Wine (scripts/wine-road.sh, scripts/nsis-road.sh) share, sourced by them: the
# way each runs a step, and the snapshot of the prefix it takes after each step.
#
#   run LOG PROGRAM ARGS...   with $out the road's folder and $limit the seconds a step may take,
#     runs the Windows program, its output in LOG.log and LOG.err, waits until every process of
#     the prefix has ended and the registry is written back; the program's status is the result
#     (LOG.log is printed too when $verbose is set)
#   must LOG PROGRAM ARGS...  the same for a step the road cannot go on without: when it fails,
#     the road stops and says what it printed
#
#   snapshot STEP     with $prefix the prefix and $out the road's folder, writes
#     files-STEP.txt     every path below drive_c, "PATH|d" for a folder, "PATH|SIZE|rw" or "|ro"
#     registry-STEP.txt  every key and value of the prefix's registry, one "[KEY] VALUE" a line
#
# Take it once the prefix's wineserver has written the registry back (wineserver -w).
snapshot() {
  (cd "$prefix" && find drive_c -mindepth 1 -printf '%p|%y|%s|%m\n' | LC_ALL=C sort |
    awk -F'|' '$2 == "d" { print $1 "|d"; next }
               { w = int($4 / 100) % 10; print $1 "|" $3 "|" (w == 2 || w == 3 || w >= 6 ? "rw" : "ro") }') \
    > "$out/files-$1.txt"
  # system.reg and user.reg as "[KEY] VALUE" lines: timestamps dropped, continued lines joined.
  # Wine's console host keeps its own settings under HKEY_CURRENT_USER\Console, written when a
  # console window first opens (the batch file's, at a moment that depends on the load): they
  # are Wine's, not the road's, and are left out.
  for hive in system:HKEY_LOCAL_MACHINE user:HKEY_CURRENT_USER; do
    awk -v root="${hive#*:}" '
      /^#/ || /^;/ || /^WINE REGISTRY/ || NF == 0 { next }
      cont != "" { $0 = cont $0; sub(/^ +/, "", $0); cont = "" }
      /\\$/ && !/^\[/ { cont = substr($0, 1, length($0) - 1); next }
      /^\[/ { sub(/\] [0-9]+$/, "]"); key = "[" root "\\" substr($0, 2); print key; next }
      { print key " " $0 }' "$prefix/${hive%%:*}.reg"
  done | grep -v -E '^\[HKEY_CURRENT_USER\\Console(\]|\\)' | LC_ALL=C sort > "$out/registry-$1.txt"
}

run() {
  local log=$1
  shift
  local status=0
  timeout "$limit" wine "$@" >"$out/$log.log" 2>"$out/$log.err" || status=$?
  timeout "$limit" wineserver -w || { echo "$0: Wine did not settle after $*" >&2; return 1; }
  [ -z "${verbose:-}" ] || cat "$out/$log.log"
  return $status
}

must() {
  local status=0
  run "$@" || status=$?
  [ "$status" -eq 0 ] && return 0
  echo "$0: $1 failed with status $status; it printed:" >&2
  cat "$out/$1.log" "$out/$1.err" >&2
  exit 1
}
