#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on an X display of its own:
#
#   scripts/with-display.sh COMMAND [ARGS]
#
# Xvfb picks a free display number itself (-displayfd) and tells it, so any number of runs side
# by side never clash (two `xvfb-run -a` started together can choose the same number). DISPLAY is
# set for COMMAND; the display goes when COMMAND ends, and COMMAND's status is the result.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "$0: Xvfb is missing (scripts/deps.sh installs it)" >&2; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/tidalix-display-XXXXXX")
xvfb=
finish() {
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 129' HUP INT TERM
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
for _ in $(seq 600); do  # 60 seconds at most
  grep -q '^[0-9]' "$dir/display" 2>/dev/null && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
number=$(head -n 1 "$dir/display" 2>/dev/null || true)
if [ -z "$number" ]; then
  echo "$0: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
status=0
DISPLAY=:$number "$@" || status=$?
exit $status
