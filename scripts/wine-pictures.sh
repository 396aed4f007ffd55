#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pictures of the uninstaller's boxes in README.md, as Wine draws them, made again from two
# roads on Wine (scripts/wine-road.sh) with the 32-bit Windows build (build-win32/bin):
#
#   scripts/wine-pictures.sh [OUT]
#
#   docs/images/wine-*.png     Windows NT 4.0, no theme (TIDALIX_WINE_THEME=classic): the
#                              classic buttons
#   docs/images/wine10-*.png   Windows 10 with Wine's Light theme (TIDALIX_WINE_THEME=light):
#                              REMOVER.EXE asks for Common Controls 6, so its buttons are themed
#
# each as confirm (the confirmation), write-protected (the prompt for README.TXT) and done (the
# completion). Every picture is the box's window alone, as ANSWER.EXE read it from the screen,
# without the chunks that would change from run to run (dates, times). The roads and their
# snapshots stay in OUT (build/wine-pictures by default). Exits with 77 when Wine, Xvfb or
# ImageMagick is missing, as the road does.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/wine-pictures}
images=$root/docs/images
mkdir -p "$out"

# Both roads side by side, each on its own display and in its own prefix.
status=0
TIDALIX_WINE_THEME=classic TIDALIX_ANSWERS=OK,YES,OK \
  "$root/scripts/wine-road.sh" "$out/nt-classic" nt 32 > "$out/nt-classic.log" 2>&1 &
classic=$!
TIDALIX_WINE_THEME=light TIDALIX_ANSWERS=OK,YES,OK \
  "$root/scripts/wine-road.sh" "$out/win10-light" win10 32 > "$out/win10-light.log" 2>&1 &
light=$!
wait "$classic" || status=$?
wait "$light" || { s=$?; [ "$status" -ne 0 ] || status=$s; }
if [ "$status" -ne 0 ]; then
  cat "$out/nt-classic.log" "$out/win10-light.log" >&2
  exit "$status"
fi

# box-1 is the confirmation, box-2 the write-protected prompt, box-3 the completion.
for road in nt-classic:wine win10-light:wine10; do
  dir=$out/${road%%:*}
  for box in 1:confirm 2:write-protected 3:done; do
    shot=$dir/box-${box%%:*}.png
    [ -s "$shot" ] || { echo "$0: the road left no $shot" >&2; exit 1; }
    convert "$shot" +repage -strip -define png:exclude-chunks=date,time "$images/${road#*:}-${box#*:}.png"
  done
done
echo "wrote $images/wine-*.png and $images/wine10-*.png"
