#!/usr/bin/env bash
# TIDALIX.EXE on Wine, step by step, for tests/wine_tool_test.cpp. Runs under one display (the
# caller starts it with xvfb-run) in a prefix made by scripts/wine-prefix.sh:
#
#   tests/wine/tool_steps.sh PREFIX OUT WIN32_BIN MANIFEST
#
# WIN32_BIN and MANIFEST are Windows paths (Z:\...). Each step leaves OUT/STEP.out, .err and .rc;
# OUT/STAGE.system.reg, .user.reg and .files hold the prefix before the install, after it and
# after the uninstall (with OUT/STAGE.drive_c, its shortcut files), each taken once the prefix's wineserver has written the registry and
# exited. A step that does not end within STEP_SECONDS (default 120) is stopped (rc 124).
set -u
if [ $# -ne 4 ]; then
  echo "usage: $0 PREFIX OUT WIN32_BIN MANIFEST" >&2
  exit 2
fi
export WINEPREFIX=$1 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
out=$2
bin=$3
manifest=$4
limit=${STEP_SECONDS:-120}

step() {
  local name=$1
  shift
  timeout "$limit" "$@" >"$out/$name.out" 2>"$out/$name.err"
  echo $? >"$out/$name.rc"
}

stage() {
  timeout "$limit" wineserver -w || wineserver -k
  cp "$WINEPREFIX/system.reg" "$out/$1.system.reg"
  cp "$WINEPREFIX/user.reg" "$out/$1.user.reg"
  (cd "$WINEPREFIX/drive_c" && find . -mindepth 1 -printf '%y %m %p\n' | sort -k3) >"$out/$1.files"
  # The shortcuts as they are at this stage, below OUT/STAGE.drive_c.
  (cd "$WINEPREFIX/drive_c" && find . -iname '*.lnk' -type f -print0 | while IFS= read -r -d '' link; do
    mkdir -p "$out/$1.drive_c/$(dirname "$link")" && cp "$link" "$out/$1.drive_c/$link"
  done)
}

stage before
step install wine "$bin\\TIDALIX.EXE" install "$manifest"
stage installed
step dump wine "$bin\\TIDALIX.EXE" dump 'C:\Program Files\Sample Tools\REMOVER.EXE'
step programs wine "$bin\\TIDALIX.EXE" programs
# Silent still asks about the write-protected file and the shared file no one uses any more.
TIDALIX_ANSWERS=YES,YES step uninstall wine "$bin\\ANSWER.EXE" "$bin\\TIDALIX.EXE" uninstall "Sample Tools" --silent
step programs-after wine "$bin\\TIDALIX.EXE" programs
stage uninstalled
