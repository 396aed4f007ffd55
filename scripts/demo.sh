#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job on a fresh sample machine: install the sample product, look at the machine, run
# its uninstaller, see what changed, restart, see the end state; then the Turkish block.
# Interactive when standard input is a terminal (and CI is not set), else scripted answers. Ends
# with the same road on Wine (scripts/wine-road.sh) when Wine is installed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TIDALIX_DEMO_BUILD:-$root/build}  # the build folder: its bin/, and where the machines go
bin="$build/bin"
platform=${1:-nt}
m="$build/demo-machine"
tr="$build/demo-machine-tr"
work="$build/demo"
tidalix="$bin/tidalix"

heading() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
# A word as a shell reads it back: as it is when it holds nothing the shell treats specially,
# else in single quotes.
quote() {
  case $1 in
    '' | *[!A-Za-z0-9_./:=,+@%-]*) printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")" ;;
    *) printf '%s' "$1" ;;
  esac
}
# Prints a command so that it can be pasted into a shell, then runs it. Leading NAME=VALUE words
# are its environment.
step() {
  local line='$' w prefix=yes
  for w in "$@"; do
    if [ $prefix = yes ] && [[ $w =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; then
      line="$line ${w%%=*}=$(quote "${w#*=}")"
    else
      prefix=no
      line="$line $(quote "$w")"
    fi
  done
  printf '%s\n' "$line"
  env "$@"
}
# Every folder and file of the machine's drives, read-only files marked.
tree() {
  (cd "$1" && find drive_* -mindepth 0 | LC_ALL=C sort | while IFS= read -r p; do
    if [ -d "$p" ]; then printf '%s/\n' "$p"; elif [ -w "$p" ]; then printf '%s\n' "$p"; else printf '%s  (read-only)\n' "$p"; fi
  done)
}
wait_gone() {  # polls until the host path is gone, 20 seconds at most
  local i=0
  while [ -e "$1" ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i + 1)); done
  [ ! -e "$1" ]
}

[ -x "$tidalix" ] || { echo "demo: $tidalix is missing; run make first" >&2; exit 1; }
rm -rf "$m" "$tr" "$work"
mkdir -p "$work"

heading "A fresh sample machine ($platform) in $m"
step "$tidalix" machine create "$m" --platform "$platform"
cat "$m/machine.ini"
"$tidalix" machine snapshot "$m" --out "$work/fresh"

heading "Installing Other Product (it shares SAMPLESH.DLL with Sample Tools)"
step "$tidalix" install "$root/samples/other-product/manifest.json" --machine "$m"
"$tidalix" machine snapshot "$m" --out "$work/before-install"

heading "Installing Sample Tools"
step "$tidalix" install "$root/samples/sample-product/manifest.json" --machine "$m"

heading "The machine before the uninstall: its files"
tree "$m"
"$tidalix" machine snapshot "$m" --out "$work/before-uninstall"
heading "The machine before the uninstall: its registry"
echo "$("$tidalix" reg export "$m" | grep -c '^\[') keys in all (tidalix reg export $(quote "$m") shows them); what the installs wrote:"
"$tidalix" diff "$work/fresh" "$m" | sed -n '/^registry:/,$p' | tail -n +2

heading "The installed products"
step "$tidalix" programs "$m"

heading "The uninstaller's data block"
step "$tidalix" dump --machine "$m" 'C:\Program Files\Sample Tools\REMOVER.EXE'

heading "Running the uninstaller"
if [ -t 0 ] && [ -z "${CI:-}" ]; then
  echo "(interactive: answer the boxes with the keyboard)"
  step "$tidalix" uninstall "$m" "Sample Tools" || echo "the uninstaller ended with status $?"
else
  answers="OK,YES,OK"
  echo "standard input is no terminal: scripted answers TIDALIX_ANSWERS=$answers"
  echo "  OK  confirms the uninstall, YES deletes the write-protected README.TXT, OK closes the completion"
  step TIDALIX_ANSWERS="$answers" TIDALIX_TRANSCRIPT="$work/transcript.jsonl" \
    "$tidalix" uninstall "$m" "Sample Tools" || echo "the uninstaller ended with status $?"
  heading "What the screen showed (transcript)"
  cat "$work/transcript.jsonl"
fi

heading "Waiting for the batch file to delete the uninstaller and its folder"
if wait_gone "$m/drive_c/Program Files/Sample Tools"; then echo "the install folder is gone"; else echo "the install folder is still there"; fi

heading "What changed"
step "$tidalix" diff "$work/before-uninstall" "$m"
if [ "$platform" = 95 ]; then
  heading "WININIT.INI, carried out at the restart"
  cat "$m/drive_c/WINDOWS/WININIT.INI" 2>/dev/null || echo "(none)"
else
  heading "The pending deletion, carried out at the restart"
  "$tidalix" reg export "$m" 'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager' | grep -i -A2 Pending || echo "(none)"
fi

heading "Restarting the machine"
step "$tidalix" machine reboot "$m"

heading "The end state against the state before Sample Tools was installed"
step "$tidalix" diff "$work/before-install" "$m"
echo "(the Fonts key keeps the font's value: the uninstaller removes whole keys, not single values)"
step "$tidalix" programs "$m"

heading "The Turkish block (code page 1254) on a Turkish machine"
# The code page gives the texts' letters; the language, the platform's own standard buttons.
step "$tidalix" machine create "$tr" --platform "$platform" --codepage 1254 --language tr
step "$tidalix" pack "$root/samples/turkish-product/manifest.json" --out 'C:\Program Files\Turkce Araclar\KALDIR.EXE' --machine "$tr"
step "$tidalix" dump --machine "$tr" 'C:\Program Files\Turkce Araclar\KALDIR.EXE'
echo "scripted answers TIDALIX_ANSWERS=OK,OK"
step TIDALIX_ANSWERS=OK,OK TIDALIX_TRANSCRIPT="$work/transcript-tr.jsonl" \
  "$tidalix" run "$tr" 'C:\Program Files\Turkce Araclar\KALDIR.EXE' </dev/null || echo "the uninstaller ended with status $?"
heading "What the Turkish screen showed (transcript)"
cat "$work/transcript-tr.jsonl"
heading "The same road on Wine, with the 32-bit Windows build"
wine_out="$build/demo-wine"
if command -v wine >/dev/null && command -v Xvfb >/dev/null && [ -e "$root/build-win32/bin/TIDALIX.EXE" ]; then
  echo "a fresh Wine prefix reporting $platform; TIDALIX.EXE installs, ANSWER.EXE answers the boxes with OK,YES,OK"
  TIDALIX_WINE_VERBOSE=1 TIDALIX_ANSWERS=OK,YES,OK "$root/scripts/wine-road.sh" "$wine_out" "$platform"
  echo "the boxes as Wine drew them: $(cd "$wine_out" && ls box-*.png | sed "s|^|$wine_out/|" | tr '\n' ' ')"
  heading "The batch file the uninstaller left on Wine (Wine's own short names)"
  cat "$wine_out/Delme.bat" 2>/dev/null || echo "(none)"
  # Device keys that Wine rewrites whenever its display driver starts are left out.
  wine_diff() {
    local lines
    lines=$(diff "$wine_out/$1-before.txt" "$wine_out/$1-$2.txt" | grep '^[<>]' |
      grep -v 'CurrentControlSet\\\\Control\\\\Class\\\\\|CurrentControlSet\\\\Enum\\\\' |
      sed 's/^</  -/; s/^>/  +/') || true
    printf '%s\n' "${lines:-  the same}"
  }
  heading "Wine after the uninstall, against the state before Sample Tools was installed"
  echo "files:"; wine_diff files uninstalled
  echo "registry:"; wine_diff registry uninstalled
  heading "Wine after its restart (wineboot -r)"
  echo "files:"; wine_diff files restarted
  echo "registry:"; wine_diff registry restarted
else
  echo "Wine, Xvfb or the Windows build is missing: skipped (make windows; scripts/deps.sh installs Wine)"
fi
heading "Done"
