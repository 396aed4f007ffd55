# SPDX-License-Identifier: MIT
# The snapshot of a Wine prefix that the roads on Wine take after each step (scripts/wine-road.sh,
# scripts/nsis-road.sh), sourced by them:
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
