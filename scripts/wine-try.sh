#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pictures of `tidalix try --wine`: one product installed and uninstalled with the Windows
# build (build-win32/bin, or TIDALIX_WIN32_BIN) on a fresh Wine prefix, each box as Wine draws it:
#
#   scripts/wine-try.sh OUT MANIFEST PRODUCT [nt|95]
#
# makes OUT/prefix (Windows NT 4.0 or Windows 95, 32-bit), installs MANIFEST with TIDALIX.EXE,
# then uninstalls PRODUCT through TIDALIX.EXE with the boxes answered by ANSWER.EXE from
# TIDALIX_ANSWERS, and leaves in OUT:
#
#   transcript.jsonl   the boxes as ANSWER.EXE recorded them, each naming its picture
#   box-N.png          box N as Wine drew it
#   *.log              what each step printed
#
# The prefix goes at the end. Runs on a display of its own (scripts/with-display.sh). Exits with
# 77, saying why on standard error, when wine, Xvfb, ImageMagick or the Windows build is missing;
# with 1 when a step fails; 0 otherwise, whatever the uninstall's own status.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 OUT MANIFEST PRODUCT [nt|95]" >&2
  exit 2
fi
out=$1 manifest=$2 product=$3 platform=${4:-nt}
bin=${TIDALIX_WIN32_BIN:-$root/build-win32/bin}
limit=${TIDALIX_WINE_TIMEOUT:-240}  # seconds any one Wine step may take
for tool in wine wineserver Xvfb convert; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
for exe in TIDALIX.EXE REMOVER.EXE ANSWER.EXE; do
  [ -e "$bin/$exe" ] || { echo "the Windows build has no $bin/$exe (make windows)" >&2; exit 77; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
manifest=$(cd "$(dirname "$manifest")" && pwd)/$(basename "$manifest")
if [ -z "${TIDALIX_ROAD_DISPLAY:-}" ]; then
  TIDALIX_ROAD_DISPLAY=1 exec "$root/scripts/with-display.sh" "$0" "$@"
fi
prefix=$out/prefix
finish() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap finish EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }

"$root/scripts/wine-prefix.sh" "$prefix" "$platform" >"$out/prefix.log" 2>&1 || {
  echo "no Wine prefix could be made:" >&2
  cat "$out/prefix.log" >&2
  exit 1
}
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
tidalix=$(winpath "$bin/TIDALIX.EXE")
if ! timeout "$limit" wine "$tidalix" install "$(winpath "$manifest")" >"$out/install.log" 2>&1; then
  echo "TIDALIX.EXE install failed on Wine:" >&2
  cat "$out/install.log" >&2
  exit 1
fi
timeout "$limit" wineserver -w
status=0
TIDALIX_SHOTS=$(winpath "$out") timeout "$limit" wine "$(winpath "$bin/ANSWER.EXE")" "$tidalix" uninstall "$product" \
  >"$out/uninstall.log" 2>"$out/uninstall.err" || status=$?
timeout "$limit" wineserver -w || true
for bmp in "$out"/box-*.bmp; do
  [ -e "$bmp" ] || continue
  convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
done
sed 's/"picture":"\(box-[0-9]*\)\.bmp"/"picture":"\1.png"/' "$out/uninstall.log" >"$out/transcript.jsonl"
echo "the uninstall on Wine ended with status $status" >>"$out/uninstall.err"
exit 0
