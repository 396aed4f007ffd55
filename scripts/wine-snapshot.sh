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
#   hold      keeps one server for the steps that follow, until settle: a program of the prefix
#     (the command interpreter, waiting on its input) stays up, so that each step starts in the
#     running Wine instead of starting Wine's services anew; a step then returns when its program
#     has ended (with $prefix the prefix, $out and $limit as for run)
#   unhold    lets go of what hold kept: the server goes once every process of the prefix has
#     ended
#   settle    unhold, and waits until every process of the prefix has ended and the server has
#     written the registry back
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
  # No program of a step keeps what hold holds open (a server it starts would outlive the hold).
  timeout "$limit" wine "$@" >"$out/$log.log" 2>"$out/$log.err" 8<&- 9>&- || status=$?
  if [ -z "${held:-}" ]; then
    timeout "$limit" wineserver -w || { echo "$0: Wine did not settle after $*" >&2; return 1; }
  fi
  [ -z "${verbose:-}" ] || cat "$out/$log.log"
  return $status
}

held=
hold() {
  [ -z "$held" ] || return 0
  held=$out/.held
  rm -f "$held" "$held.up"
  mkfifo "$held" "$held.up"
  timeout "$limit" wine cmd /c "echo up&set /p line=" <"$held" >"$held.up" 2>/dev/null &
  holder=$!
  exec 9>"$held" 8<"$held.up"
  # The steps start once this Wine is up: two programs that start a prefix's Wine at once race.
  local up=
  read -r up <&8 || true
  [ "${up%$'\r'}" = up ] || { echo "$0: Wine did not start in $prefix" >&2; return 1; }
}

unhold() {
  [ -n "$held" ] || return 0
  exec 9>&- 8<&-
  wait "$holder" || true
  rm -f "$held" "$held.up"
  held=
}

settle() {
  unhold
  timeout "$limit" wineserver -w || { echo "$0: Wine did not settle" >&2; return 1; }
}

must() {
  local status=0
  run "$@" || status=$?
  [ "$status" -eq 0 ] && return 0
  echo "$0: $1 failed with status $status; it printed:" >&2
  cat "$out/$1.log" "$out/$1.err" >&2
  exit 1
}
