#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a fresh Wine prefix that reports Windows NT, Windows 95 or Windows 10, for running the
# Windows build (build-win32/bin, and build-win64/bin on Windows 10) under Wine:
#
#   scripts/wine-prefix.sh PREFIX [nt|95|win10|VERSION]
#   scripts/wine-prefix.sh --template DIR [nt|95|win10|VERSION]
#
# nt reports Windows NT 4.0 and 95 Windows 95, in a 32-bit prefix; win10 reports Windows 10 in a
# 64-bit prefix (WoW64: 32-bit programs run too, their files in "Program Files (x86)" and
# SysWOW64, their keys under Wow6432Node), which needs Debian's wine64 beside wine32 (exit 77
# without it). Any other VERSION is one of Wine's own version names (win7, winxp, win98, ...), in
# a 32-bit prefix. A PREFIX left by an earlier run (it holds system.reg) is removed first, with
# its wineserver; any other existing non-empty folder is refused. Without a DISPLAY the start-up
# runs on a display of its own (scripts/with-display.sh, which unlike `xvfb-run -a` never gives
# two runs the same number). When the script returns, the prefix's wineserver has exited, so the
# prefix can be copied, compared or used from any display.
#
# Making a prefix takes Wine a while (wineboot sets up the whole of C:\windows), so a run of many
# tests makes each kind once: --template makes DIR/KIND, KIND being the version's name and the
# theme's (nt, 95, win10, win10-light, ...), and with TIDALIX_WINE_TEMPLATES=DIR a prefix of a kind
# DIR holds is a copy of it (cp -a, a reflink where the file system has them). The copy is the
# prefix as it was made, no program of it run yet; it gets a server folder of its own, as a fresh
# one does, and nothing done in it reaches the template or any other copy. Without a template of
# its kind a prefix is made as above.
#
# Programs of the prefix run in an 800x600 virtual desktop, so that Wine draws every window
# itself, title bars and frames included, with no window manager on the display; the menu
# builder stays off for good and the user's folders are the prefix's own, so nothing the prefix
# does reaches the host user's home or menus.
#
# TIDALIX_WINE_THEME chooses how the prefix's programs draw their controls, as the Theme list of
# winecfg's Desktop Integration tab does; unset, the prefix keeps what Wine gives it (Wine 8 makes
# every new prefix with its built-in Light theme active):
#
#   light     Wine's Light theme (light.msstyles, colour Blue, size Normal) is active: a program
#             whose manifest asks for Common Controls 6 draws themed buttons, as on Windows 10
#   classic   no theme ("(No Theme)"), and the system colours the theme replaced are put back:
#             every button is drawn as on Windows NT 4.0 and 95
set -eu
template=
if [ "${1:-}" = --template ]; then
  template=1
  shift
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 PREFIX [nt|95|win10|VERSION] or $0 --template DIR [nt|95|win10|VERSION]" >&2
  exit 2
fi
prefix=$1
arch=win32
case "${2:-nt}" in
  nt) version=nt40 ;;
  95) version=win95 ;;
  win10) version=win10 arch=win64 ;;
  *) version=$2 ;;
esac
theme=${TIDALIX_WINE_THEME:-}
case "$theme" in
  ''|light|classic) ;;
  *) echo "$0: TIDALIX_WINE_THEME is light or classic, not $theme" >&2; exit 2 ;;
esac
if [ "$arch" = win64 ] && [ ! -x /usr/lib/wine/wine64 ] && ! command -v wine64 >/dev/null; then
  echo "$0: a 64-bit prefix needs wine64 (scripts/deps.sh installs it)" >&2
  exit 77
fi
case "$prefix" in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
kind=${2:-nt}${theme:+-$theme}
if [ -n "$template" ]; then
  # Made beside its place and moved there whole, so that a copy never takes a half-made one.
  command -v wine >/dev/null || { echo "$0: Wine is not installed; no template" >&2; exit 77; }
  mkdir -p "$prefix"
  rm -rf "${prefix:?}/$kind" "$prefix/$kind.new"
  TIDALIX_WINE_TEMPLATES= "$0" "$prefix/$kind.new" "${2:-nt}"
  mv "$prefix/$kind.new" "$prefix/$kind"
  exit 0
fi

export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: the programs under test need neither, and asking for them would wait. No
# menu builder: it would mirror the prefix's Start menu into the host user's own menus.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

if [ -e "$prefix/system.reg" ]; then
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$prefix"
elif [ -d "$prefix" ] && [ -n "$(ls -A "$prefix")" ]; then
  echo "$0: $prefix exists and is no Wine prefix; not touching it" >&2
  exit 1
fi
mkdir -p "$(dirname "$prefix")"

source=${TIDALIX_WINE_TEMPLATES:+$TIDALIX_WINE_TEMPLATES/$kind}
if [ -n "$source" ] && [ -e "$source/system.reg" ]; then
  rm -rf "$prefix"
  cp -a --reflink=auto "$source" "$prefix"
  # The template's own server folder (Wine names it in the prefix) stays the template's.
  rm -f "$prefix/wineserver"
  exit 0
fi

boot='wineboot -i >/dev/null 2>&1 &&
  wine reg add "HKEY_CURRENT_USER\\Software\\Wine" /v Version /t REG_SZ /d "$1" /f >/dev/null 2>&1 &&
  wine reg add "HKEY_CURRENT_USER\\Software\\Wine\\Explorer" /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1 &&
  wine reg add "HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops" /v Default /t REG_SZ /d 800x600 /f >/dev/null 2>&1 &&
  wine reg add "HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides" /v winemenubuilder.exe /t REG_SZ /d "" /f >/dev/null 2>&1 &&
  themes "$2";
  wineserver -w'
# The theme as winecfg sets it: the values of the user's ThemeManager key, and for no theme the
# colours that Wine kept there when it put the theme's own into Control Panel\Colors.
themes='themes() {
  local manager="HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager"
  case "$1" in
    light)
      wine reg add "$manager" /v DllName /t REG_SZ /d "C:\\windows\\resources\\themes\\light\\light.msstyles" /f &&
        wine reg add "$manager" /v ColorName /t REG_SZ /d Blue /f &&
        wine reg add "$manager" /v SizeName /t REG_SZ /d NormalSize /f &&
        wine reg add "$manager" /v ThemeActive /t REG_SZ /d 1 /f ;;
    classic)
      wine reg copy "$manager\\Control Panel\\Colors" "HKEY_CURRENT_USER\\Control Panel\\Colors" /f &&
        for value in DllName ColorName SizeName; do wine reg delete "$manager" /v $value /f || true; done &&
        wine reg add "$manager" /v ThemeActive /t REG_SZ /d 0 /f ;;
  esac >/dev/null 2>&1
}'
if [ -n "${DISPLAY:-}" ]; then
  bash -c "$themes; $boot" boot "$version" "$theme"
else
  "$(dirname "$0")/with-display.sh" bash -c "$themes; $boot" boot "$version" "$theme"
fi
# Wine links the user's Desktop, Documents and the like to the host user's home; the prefix gets
# folders of its own instead, so a shortcut put on its desktop stays inside it.
for link in "$prefix"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir "$link"
  fi
done
if [ ! -e "$prefix/system.reg" ] || ! grep -q "\"Version\"=\"$version\"" "$prefix/user.reg"; then
  echo "$0: Wine did not make the prefix $prefix (version $version)" >&2
  exit 1
fi
case "$theme" in
  light) active=1 ;;
  classic) active=0 ;;
  *) active= ;;
esac
if [ -n "$active" ] && ! grep -q "^\"ThemeActive\"=\"$active\"" "$prefix/user.reg"; then
  echo "$0: Wine did not take the theme $theme in $prefix" >&2
  exit 1
fi
