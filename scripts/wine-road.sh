#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole road of an uninstall on Wine, with a Windows build (build-win32/bin or
# build-win64/bin):
#
#   scripts/wine-road.sh OUT [nt|95|win10] [32|64]
#
# makes a fresh prefix (OUT/prefix) that reports Windows NT or Windows 95 (32-bit), or Windows 10
# (64-bit, where 32-bit programs run in WoW64), installs Other Product and Sample Tools with
# TIDALIX.EXE of the 32-bit build (TIDALIX_WIN32_BIN) or, on Windows 10 only, of the 64-bit one
# (TIDALIX_WIN64_BIN), which packs its own REMOVER.EXE and sample server, uninstalls Sample Tools
# through TIDALIX.EXE with the boxes answered by ANSWER.EXE of the same build (TIDALIX_ANSWERS,
# default OK,YES,OK), then restarts Wine (wineboot -r). It leaves in OUT what each step saw, for
# a reader or a test to compare:
#
#   files-STEP.txt      every path below drive_c, "PATH|d" for a folder, "PATH|SIZE|rw" or "|ro"
#   registry-STEP.txt   every key and value of the prefix's registry, one "[KEY] VALUE" a line
#   transcript.jsonl    the boxes as ANSWER.EXE recorded them; box-N.png, each as Wine drew it
#   REMOVER.EXE         the uninstaller as the install packed it
#   Delme.bat           the uninstaller's batch file, as it was left for the restart to delete
#   *.log               what each command printed
#
# with STEP = before (after Other Product, before Sample Tools), installed, uninstalled,
# restarted. The sample products name no architecture, so they are x86 products: the 64-bit road
# takes copies of their manifests (OUT/products) that name x64, the architecture of its build.
#
# TIDALIX_ROAD_PRODUCT names another sample to take Sample Tools's place (x64-product, on the
# 64-bit road): Other Product is then installed by the 32-bit build's TIDALIX.EXE, as the x86
# product it is, which is asked to install the sample as well and must refuse it (refused.log,
# refused.err, refused.status); the sample is installed and uninstalled by the road's build, and
# both builds list the programs (programs.log, programs-32.log). With TIDALIX_ROAD_ALONE=1 the
# sample takes the road alone (user-product, a product for one user): no Other Product, no
# refusal, and before is the prefix after a first run of the road's TIDALIX.EXE. The prefix (some
# 600 MB) is removed at the end unless TIDALIX_WINE_KEEP is set. Runs
# on its own display (Xvfb picks a free one); needs wine, Xvfb and ImageMagick; exits with 77 when
# one of them is missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: $0 OUT [nt|95|win10] [32|64]}
platform=${2:-nt}
bits=${3:-32}
case "$bits/$platform" in
  32/*) bin=${TIDALIX_WIN32_BIN:-$root/build-win32/bin} ;;
  64/win10) bin=${TIDALIX_WIN64_BIN:-$root/build-win64/bin} ;;
  *) echo "usage: $0 OUT [nt|95|win10] [32|64]; 64-bit programs need win10" >&2; exit 2 ;;
esac
samples=${TIDALIX_SAMPLES:-$root/samples}
product=${TIDALIX_ROAD_PRODUCT:-sample-product}
bin32=${TIDALIX_WIN32_BIN:-$root/build-win32/bin}
answers=${TIDALIX_ANSWERS-OK,YES,OK}
limit=${TIDALIX_WINE_TIMEOUT:-240}  # seconds any one Wine step may take
verbose=${TIDALIX_WINE_VERBOSE:-}

for tool in wine wineserver Xvfb convert; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/deps.sh installs it)" >&2; exit 77; }
done
for exe in TIDALIX.EXE REMOVER.EXE ANSWER.EXE sample_server.dll; do
  [ -e "$bin/$exe" ] || { echo "$0: $bin/$exe is missing; run make windows" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
prefix=$out/prefix
rm -f "$out"/*.txt "$out"/*.log "$out"/*.err "$out"/*.png "$out"/*.bmp "$out"/transcript.jsonl "$out"/Delme.bat \
  "$out"/REMOVER.EXE "$out"/uninstall.status "$out"/refused.status
rm -rf "$out/products"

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
say() { [ -z "$verbose" ] || printf '%s\n' "$*"; }

"$root/scripts/wine-prefix.sh" "$prefix" "$platform"
arch=win32
[ "$platform" != win10 ] || arch=win64
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

# run, must and snapshot STEP (files-STEP.txt, registry-STEP.txt): scripts/wine-snapshot.sh.
. "$root/scripts/wine-snapshot.sh"

# The Windows path of a sample's manifest as the road's build takes it: on the 64-bit road a copy
# that names x64 when the sample names no architecture.
manifest() {
  local file=$samples/$1/manifest.json
  if [ "$bits" = 64 ] && ! grep -q '"architecture"' "$file"; then
    mkdir -p "$out/products"
    cp -r "$samples/$1" "$out/products/"
    sed -i '0,/{/s/{/{ "architecture": "x64",/' "$out/products/$1/manifest.json"
    file=$out/products/$1/manifest.json
  fi
  winpath "$file"
}
# A field of a sample's manifest.
field() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$samples/$1/manifest.json" "$2"; }

tidalix=$(winpath "$bin/TIDALIX.EXE")
alone=${TIDALIX_ROAD_ALONE:-}
# The steps between two snapshots run in one Wine (hold), the snapshot once it has settled.
hold
if [ -n "$alone" ]; then
  # What Wine writes of its own at a prefix's first program goes into the snapshot before.
  must programs-before "$tidalix" programs
elif [ "$product" = sample-product ]; then
  must install-other "$tidalix" install "$(manifest other-product)"
else
  [ -e "$bin32/TIDALIX.EXE" ] || { echo "$0: $bin32/TIDALIX.EXE is missing; run make windows" >&2; exit 1; }
  tidalix32=$(winpath "$bin32/TIDALIX.EXE")
  must install-other "$tidalix32" install "$(winpath "$samples/other-product/manifest.json")"
  status=0
  run refused "$tidalix32" install "$(winpath "$samples/$product/manifest.json")" || status=$?
  echo "$status" > "$out/refused.status"
fi
settle
snapshot before
hold
must install-sample "$tidalix" install "$(manifest "$product")"
must programs "$tidalix" programs
[ "$product" = sample-product ] || [ -n "$alone" ] || must programs-32 "$tidalix32" programs
settle
snapshot installed
# The packed uninstaller, wherever this platform's Program Files is (on a 64-bit Windows the 32-bit
# build's is Program Files (x86)).
# A per-user product may leave its folder to the default, {LocalAppData}\Programs\PRODUCT.
folder=$(field "$product" installFolder 2>/dev/null || field "$product" product)
folder=${folder##*\\}
uninstaller=$(field "$product" uninstaller)
remover=$(find "$prefix/drive_c" -path "*/$folder/$uninstaller" -print -quit)
[ -n "$remover" ] || { echo "$0: the install packed no $folder\\$uninstaller" >&2; exit 1; }
cp "$remover" "$out/REMOVER.EXE"

# The uninstaller is read-only, as one copied from a CD: it still goes, and its batch file ends.
chmod a-w "$remover"
status=0
TIDALIX_ANSWERS=$answers TIDALIX_SHOTS=$(winpath "$out") \
  run uninstall "$(winpath "$bin/ANSWER.EXE")" "$tidalix" uninstall "$(field "$product" product)" || status=$?
for bmp in "$out"/box-*.bmp; do
  [ -e "$bmp" ] || continue
  convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
done
sed 's/"picture":"\(box-[0-9]*\)\.bmp"/"picture":"\1.png"/' "$out/uninstall.log" > "$out/transcript.jsonl"
snapshot uninstalled
cp "$prefix/drive_c/Delme.bat" "$out/Delme.bat" 2>/dev/null || true

say "\$ wineboot -r"
timeout "$limit" wine wineboot -r >"$out/restart.log" 2>&1 || true
timeout "$limit" wineserver -w
snapshot restarted
echo "$status" > "$out/uninstall.status"
exit 0
