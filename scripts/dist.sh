#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release archives, from the release build's programs:
#   OUT/tidalix-VERSION-windows.zip   REMOVER.EXE and TIDALIX.EXE of each architecture (x86/, x64/),
#                                     ANSWER.EXE, the NSIS header (nsis/Tidalix.nsh, which finds
#                                     the programs in ../x86 or ../x64), README, LICENSE and the docs
#   OUT/tidalix_VERSION_amd64.deb     the Linux tool as `make install PREFIX=/usr` lays it out,
#                                     checked with lintian when it is there
#
#   scripts/dist.sh [--deb-only] [--no-lintian] [--uncompressed] BIN WIN32BIN WIN64BIN OUT
# (the tests build an uncompressed package of the sanitizer build's large programs, unchecked)
# The version is the project's, from the top-level CMakeLists.txt.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
deb_only=no
lintian=yes
compression=()
while [ $# -gt 0 ]; do
  case "$1" in
    --deb-only) deb_only=yes ;;
    --no-lintian) lintian=no ;;
    --uncompressed) compression=(-Znone) ;;
    *) break ;;
  esac
  shift
done
bin=$(cd "${1:?BIN}" && pwd)
win32=${2:?WIN32BIN}
win64=${3:?WIN64BIN}
mkdir -p "${4:?OUT}"
out=$(cd "$4" && pwd)
version=$(sed -n 's/^project(tidalix VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "dist.sh: no version in CMakeLists.txt" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Debian package (a native one: no Debian revision): the installed tree, stripped programs,
# a compressed manual page, the copyright and changelog files Debian's policy asks for, and
# lintian's overrides for what is so on purpose.
stage="$work/deb"
bash "$root/scripts/install.sh" install "$bin" /usr "$stage" >/dev/null
for p in tidalix remover cmd regsvr sample_server.dll; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/lib/tidalix/$p"
done
gzip -9n "$stage/usr/share/man/man1/tidalix.1"
doc="$stage/usr/share/doc/tidalix"
rm "$doc/LICENSE"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: tidalix"
  echo
  echo "Files: *"
  echo "Copyright: 2026 The Tidalix developers"
  echo "License: Expat"
  sed -n '3,$p' "$root/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
} > "$doc/copyright"
printf 'tidalix (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- The Tidalix developers <tidalix@users.noreply.invalid>  %s\n' \
  "$version" "$version" "$(date -R -d @"${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}")" |
  gzip -9n > "$doc/changelog.gz"
gzip -9n "$doc/README.md"
find "$doc/docs" -name '*.md' -exec gzip -9n {} +
overrides="$stage/usr/share/lintian/overrides"
mkdir -p "$overrides"
cat > "$overrides/tidalix" <<OVERRIDES
# The sample server is a library of a machine's programs: the program that loads it provides
# every function it calls, so it names no library it needs.
tidalix: shared-library-lacks-prerequisites [usr/lib/tidalix/sample_server.dll]
# The sample product's font is a test font for the uninstall of fonts, never installed here.
tidalix: truetype-font-prohibits-installable-embedding (preview/print only) [usr/share/doc/tidalix/samples/sample-product/files/sample.ttf]
OVERRIDES
chmod 0644 "$overrides/tidalix"
mkdir -p "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat > "$stage/DEBIAN/control" <<CONTROL
Package: tidalix
Version: $version
Architecture: amd64
Maintainer: The Tidalix developers <tidalix@users.noreply.invalid>
Installed-Size: $size
Depends: libc6 (>= 2.34), libsqlite3-0 (>= 3.31)
Section: utils
Priority: optional
Homepage: https://tidalix.invalid/
Description: table-driven uninstaller: build, pack and try uninstalls
 Tidalix is a table-driven uninstaller for Windows: one small program that
 reads what to remove from a block appended to its own file. This package
 holds the Linux tool that writes the block and runs the uninstaller on a
 machine, a folder that plays one Windows computer, to try an uninstall
 before it ships.
CONTROL
find "$stage" -type d -exec chmod 0755 {} +
deb="$out/tidalix_${version}_amd64.deb"
dpkg-deb --root-owner-group "${compression[@]}" --build "$stage" "$deb" >/dev/null
echo "wrote $deb ($(stat -c %s "$deb") bytes)"
if [ "$lintian" = yes ] && command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb"
fi
[ "$deb_only" = yes ] && exit 0

# The Windows archive.
zipdir="$work/tidalix-$version-windows"
mkdir -p "$zipdir/x86" "$zipdir/x64" "$zipdir/docs" "$zipdir/nsis"
for p in REMOVER.EXE TIDALIX.EXE; do
  cp "$win32/$p" "$zipdir/x86/$p"
  cp "$win64/$p" "$zipdir/x64/$p"
done
cp "$win32/ANSWER.EXE" "$zipdir/x86/ANSWER.EXE"
cp "$root/nsis/Tidalix.nsh" "$zipdir/nsis/"
cp "$root/README.md" "$root/LICENSE" "$zipdir/"
cp "$root"/docs/*.md "$zipdir/docs/"
zip="$out/tidalix-$version-windows.zip"
rm -f "$zip"
(cd "$work" && python3 -c 'import sys, zipfile, os
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in os.walk(sys.argv[2]):
        dirs.sort()
        for f in sorted(files):
            z.write(os.path.join(folder, f))' "$zip" "tidalix-$version-windows")
echo "wrote $zip ($(stat -c %s "$zip") bytes)"
