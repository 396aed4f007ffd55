#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The road of an installer of another toolkit on Wine: the sample products' NSIS installers
# (samples/ of the Windows build, made by `make windows` with nsis/Tidalix.nsh), which copy the
# files, count the shared DLL and register the server themselves and then have TIDALIX.EXE pack
# the uninstaller for the folder their user chose:
#
#   scripts/nsis-road.sh OUT [nt|95|win10] [32|64]
#
# takes the installers of the 32-bit build (TIDALIX_WIN32_BIN, their samples folder beside it)
# or, on Windows 10 only, those of the 64-bit build (TIDALIX_WIN64_BIN), which put the products
# into the 64-bit views and pack the 64-bit uninstaller, and ANSWER.EXE and TIDALIX.EXE of the same
# build; makes a fresh prefix (OUT/prefix, scripts/wine-prefix.sh) and in it
#   1. OtherProductSetup.exe /S /CurrentUser   (MultiUser.nsh: for this user alone where the
#                                               platform has users of its own, else for all)
#   2. SampleToolsSetup.exe /S /D=C:\Sample Tools   (a folder the user chose), twice: the
#      second runs over the installed copy
#   3. the uninstall of Sample Tools as its Uninstall key's UninstallString names it, with the
#      boxes answered by ANSWER.EXE (TIDALIX_ANSWERS, default OK,YES,OK), and Wine's restart
#   4. the uninstall of Other Product the same way (TIDALIX_OTHER_ANSWERS, default OK,YES,OK:
#      its shared DLL is then no longer used), and the restart
#   5. SampleToolsSetup.exe /S once more, now that an Uninstall key SampleTools of another
#      install is there (written with reg add): pack refuses it, and the installer fails
# and leaves in OUT what each step saw (scripts/wine-snapshot.sh): files-STEP.txt and
# registry-STEP.txt for STEP = pristine (the fresh prefix), before (after Other Product),
# installed, uninstalled, restarted, other-installed (before step 4), other-restarted, refused
# (after step 5, whose status is refused.status);
# transcript.jsonl and other-transcript.jsonl, the boxes as ANSWER.EXE recorded them;
# REMOVER.EXE, Sample Tools' uninstaller as packed; uninstall.command and other-uninstall.command,
# the UninstallString each ran; uninstall.status
# and other-uninstall.status; *.log and *.err, what each command printed. The prefix is removed
# at the end unless TIDALIX_WINE_KEEP is set. Needs wine and Xvfb (exit 77 without them).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: $0 OUT [nt|95|win10] [32|64]}
platform=${2:-nt}
case "${3:-32}/$platform" in
  32/nt | 32/95 | 32/win10) bin=${TIDALIX_WIN32_BIN:-$root/build-win32/bin} ;;
  64/win10) bin=${TIDALIX_WIN64_BIN:-$root/build-win64/bin} ;;
  *) echo "usage: $0 OUT [nt|95|win10] [32|64]; the 64-bit installers need win10" >&2; exit 2 ;;
esac
setups=${TIDALIX_NSIS_SAMPLES:-$(dirname "$bin")/samples}
answers=${TIDALIX_ANSWERS-OK,YES,OK}
other_answers=${TIDALIX_OTHER_ANSWERS-OK,YES,OK}
limit=${TIDALIX_WINE_TIMEOUT:-240}  # seconds any one Wine step may take
chosen='C:\Sample Tools'

for tool in wine wineserver Xvfb; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/deps.sh installs it)" >&2; exit 77; }
done
for file in "$bin/ANSWER.EXE" "$setups/SampleToolsSetup.exe" "$setups/OtherProductSetup.exe"; do
  [ -e "$file" ] || { echo "$0: $file is missing; run make windows" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
prefix=$out/prefix
rm -f "$out"/*.txt "$out"/*.log "$out"/*.err "$out"/*.jsonl "$out"/*.status "$out"/*.command "$out"/REMOVER.EXE

# The whole road runs on one display of its own, which no other run shares.
if [ -z "${TIDALIX_ROAD_DISPLAY:-}" ]; then
  TIDALIX_ROAD_DISPLAY=1 exec "$root/scripts/with-display.sh" "$0" "$@"
fi
finish() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  [ -n "${TIDALIX_WINE_KEEP:-}" ] || rm -rf "$prefix"
}
trap finish EXIT

winpath() { printf 'Z:%s' "${1//\//\\}"; }

"$root/scripts/wine-prefix.sh" "$prefix" "$platform"
arch=win32
[ "$platform" != win10 ] || arch=win64
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

. "$root/scripts/wine-snapshot.sh"

# The UninstallString of the Uninstall key NAME (in whichever view the 32-bit installer wrote it),
# as the registry holds it: the snapshot's REG_SZ text with its escapes undone.
uninstall_string() {
  local line
  line=$(grep -F "\\\\Uninstall\\\\$1] \"UninstallString\"=" "$out/registry-$2.txt" | head -n 1)
  [ -n "$line" ] || { echo "$0: no UninstallString under Uninstall\\$1" >&2; exit 1; }
  line=${line#*\"UninstallString\"=\"}
  line=${line%\"}
  printf '%s' "$line" | sed -e 's/\\\\/\x01/g' -e 's/\\"/"/g' -e 's/\x01/\\/g'
}
# Runs an UninstallString the way the list of programs starts it, under ANSWER.EXE: a quoted
# path goes as that one word (Wine quotes it again, so the command line is the UninstallString).
uninstall() {
  local name=$1 command=$2 status=0
  printf '%s\n' "$command" > "$out/$name.command"
  local program=$command
  case "$program" in
    \"*\") program=${program#\"}; program=${program%\"} ;;
    \"*) echo "$0: $name: an UninstallString with arguments: $command" >&2; exit 1 ;;
  esac
  TIDALIX_ANSWERS=$3 run "$name" "$(winpath "$bin/ANSWER.EXE")" "$program" || status=$?
  cp "$out/$name.log" "$out/${name%uninstall}transcript.jsonl"
  echo "$status" > "$out/$name.status"
}
restart() {
  timeout "$limit" wine wineboot -r >"$out/$1.log" 2>&1 || true
  timeout "$limit" wineserver -w
}

snapshot pristine
must install-other "$(winpath "$setups/OtherProductSetup.exe")" /S /CurrentUser
snapshot before
# The steps between two snapshots run in one Wine (hold), the snapshot once it has settled.
hold
# NSIS takes /D= as the rest of its command line, unquoted; the command interpreter passes it so,
# and waits for the installer.
must install-sample cmd /c "$(winpath "$setups/SampleToolsSetup.exe") /S /D=$chosen"
# Again over the installed copy, as a user repairing it would: the shared DLL is counted once.
must install-sample-again cmd /c "$(winpath "$setups/SampleToolsSetup.exe") /S /D=$chosen"
must programs "$(winpath "$bin/TIDALIX.EXE")" programs
settle
snapshot installed
cp "$prefix/drive_c/Sample Tools/REMOVER.EXE" "$out/REMOVER.EXE" 2>/dev/null || true

uninstall uninstall "$(uninstall_string SampleTools installed)" "$answers"
snapshot uninstalled
restart restart
snapshot restarted

snapshot other-installed
uninstall other-uninstall "$(uninstall_string OtherProduct other-installed)" "$other_answers"
restart other-restart
snapshot other-restarted

# An Uninstall key SampleTools of another install: pack refuses to take it over, and the installer
# stops with its error level 2, having written no uninstaller.
hold
must foreign-key reg add 'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\SampleTools' \
  /v UninstallString /t REG_SZ /d 'C:\Elsewhere\UNINST.EXE' /f "/reg:${3:-32}"
status=0
run refused "$(winpath "$setups/SampleToolsSetup.exe")" /S || status=$?
echo "$status" > "$out/refused.status"
settle
snapshot refused
exit 0
