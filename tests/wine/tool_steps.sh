#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# TIDALIX.EXE on Wine, step by step, for tests/wine/tool_test.cpp. Runs under one display (the
# caller starts it with xvfb-run) in a prefix made by scripts/wine-prefix.sh:
#
#   tests/wine/tool_steps.sh PREFIX OUT WIN32_BIN SAMPLES
#
# WIN32_BIN (the Windows build's bin folder) and SAMPLES (the samples folder) are Windows paths
# (Z:\...). Each step leaves OUT/STEP.out, .err and .rc;
# OUT/STAGE.system.reg, .user.reg and .files hold the prefix before the install, after it and
# after the uninstall (with OUT/STAGE.drive_c, its shortcut files), each taken once the prefix's wineserver has written the registry and
# exited. A step that does not end within STEP_SECONDS (default 120) is stopped (rc 124).
set -u
if [ $# -ne 4 ]; then
  echo "usage: $0 PREFIX OUT WIN32_BIN SAMPLES" >&2
  exit 2
fi
export WINEPREFIX=$1 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
out=$2
bin=$3
manifest="$4\\sample-product\\manifest.json"
turkish="$4\\turkish-product\\manifest.json"
limit=${STEP_SECONDS:-120}

step() {
  local name=$1
  shift
  timeout "$limit" "$@" >"$out/$name.out" 2>"$out/$name.err" 8<&- 9>&-
  echo $? >"$out/$name.rc"
}

# The steps between two stages run in one Wine: hold keeps it up, so that each step does not start
# Wine's services anew (scripts/wine-snapshot.sh); a stage first lets it go and waits until every
# process has ended.
prefix=$WINEPREFIX
. "$(dirname "$0")/../../scripts/wine-snapshot.sh"

stage() {
  settle || wineserver -k
  cp "$WINEPREFIX/system.reg" "$out/$1.system.reg"
  cp "$WINEPREFIX/user.reg" "$out/$1.user.reg"
  (cd "$WINEPREFIX/drive_c" && find . -mindepth 1 -printf '%y %m %p\n' | sort -k3) >"$out/$1.files"
  # The size of every file, "SIZE ./PATH" a line (the Uninstall key's EstimatedSize is checked by it).
  (cd "$WINEPREFIX/drive_c" && find . -type f -printf '%s %p\n' | sort -k2) >"$out/$1.sizes"
  # The shortcuts as they are at this stage, below OUT/STAGE.drive_c.
  (cd "$WINEPREFIX/drive_c" && find . -iname '*.lnk' -type f -print0 | while IFS= read -r -d '' link; do
    mkdir -p "$out/$1.drive_c/$(dirname "$link")" && cp "$link" "$out/$1.drive_c/$link"
  done)
}

stage before
step install wine "$bin\\TIDALIX.EXE" install "$manifest"
stage installed
hold
step dump wine "$bin\\TIDALIX.EXE" dump 'C:\Program Files\Sample Tools\REMOVER.EXE'
step programs wine "$bin\\TIDALIX.EXE" programs
# An answer that does not fit the confirmation: ANSWER.EXE ends the uninstaller that shows it, so
# that no box is left up for the uninstall below.
TIDALIX_ANSWERS=YES step unanswerable wine "$bin\\ANSWER.EXE" "$bin\\TIDALIX.EXE" uninstall "Sample Tools"
# Silent still asks about the write-protected file and the shared file no one uses any more.
TIDALIX_ANSWERS=YES,YES step uninstall wine "$bin\\ANSWER.EXE" "$bin\\TIDALIX.EXE" uninstall "Sample Tools" --silent
step programs-after wine "$bin\\TIDALIX.EXE" programs
stage uninstalled
hold

# Texts in another code page than the system's: packed in the manifest's 1254, and refused in 1252,
# which lacks some of their letters.
step pack-1254 wine "$bin\\TIDALIX.EXE" pack "$turkish" --out 'C:\Kaldir\KALDIR.EXE'
step dump-1254 wine "$bin\\TIDALIX.EXE" dump 'C:\Kaldir\KALDIR.EXE' --codepage 1254
step pack-1252 wine "$bin\\TIDALIX.EXE" pack "$turkish" --out 'C:\Kaldir\ANDERS.EXE' --codepage 1252

# The unattended uninstall with no answerer at all, from a read-only REMOVER.EXE: a box would wait
# until the step is stopped (rc 124), and so would a batch file that never ends.
step install-again wine "$bin\\TIDALIX.EXE" install "$manifest"
chmod a-w "$WINEPREFIX/drive_c/Program Files/Sample Tools/REMOVER.EXE"
step unattended wine 'C:\Program Files\Sample Tools\REMOVER.EXE' /S '/LOG=C:\uninst.log'
unhold
step unattended-settled wineserver -w
cp "$WINEPREFIX/drive_c/uninst.log" "$out/unattended.log" 2>/dev/null || true
(cd "$WINEPREFIX/drive_c" && find . -mindepth 1 -printf '%y %m %p\n' | sort -k3) >"$out/unattended.files"
