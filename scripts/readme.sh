#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# README.md's walkthrough, made from a real run so that it cannot drift from what the programs
# print. The commands run in a scratch folder laid out as the repository's root after `make
# demo` (samples/, and build/bin/ holding the programs of BIN), exactly as the README shows them,
# so every one of them can be pasted there. What they print goes between the prose below, with
# only what differs from run to run or from build to build written alike: absolute paths start
# with ".../", and the uninstaller's size and the block's offsets (which follow from the size of
# the build's program) are dotted out. "..." marks lines left out, ",...}" a transcript line cut.
#
#   scripts/readme.sh [BIN]           prints the section (BIN: build/bin by default)
#   scripts/readme.sh --write [BIN]   puts it into README.md in place of the one there
# `make readme` writes it; a test of `make test` fails while README.md holds another.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
write=no
if [ "${1:-}" = --write ]; then
  write=yes
  shift
fi
bin=$(cd "${1:-$root/build/bin}" && pwd)
for p in tidalix remover cmd regsvr sample_server.dll; do
  [ -e "$bin/$p" ] || { echo "readme.sh: $bin/$p is missing; run make first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tidalix-readme.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build"
ln -s "$root/samples" "$work/samples"
ln -s "$bin" "$work/build/bin"
unset TIDALIX_MACHINE TIDALIX_ANSWERS TIDALIX_TRANSCRIPT TIDALIX_SOURCE
export PATH="$work/build/bin:$PATH"

# The same text however the run went: absolute paths from the scratch root, the source tree or
# the build's programs written ".../".
normalize() {
  sed -e "s|$work/build/bin/|.../build/bin/|g; s|$bin/|.../build/bin/|g; s|$work/|.../|g; s|$root/|.../|g"
}

# Replaces each run of lines matching the extended regular expression $1 by one "..." line,
# indented as the first of them.
elide() {
  awk -v pat="$1" '{
    if ($0 ~ pat) {
      if (!skipping) { match($0, /^ */); printf "%s...\n", substr($0, 1, RLENGTH) }
      skipping = 1
    } else { skipping = 0; print }
  }'
}
# The same for the lines that do not match.
keep() {
  awk -v pat="$1" '{
    if ($0 !~ pat) {
      if (!skipping) { match($0, /^ */); printf "%s...\n", substr($0, 1, RLENGTH) }
      skipping = 1
    } else { skipping = 0; print }
  }'
}

out=$(mktemp /tmp/tidalix-readme-out.XXXXXX)
trap 'rm -rf "$work" "$out"' EXIT
say() { cat >> "$out"; echo >> "$out"; }
# One fenced block: each argument is a command, run in the scratch root as written and shown
# with its output; "COMMAND ||| FILTER" shows the output through FILTER (not shown itself).
block() {
  {
    echo '```'
    for c in "$@"; do
      local command=${c%% ||| *} filter=cat
      [ "$c" != "$command" ] && filter=${c#* ||| }
      printf '$ %s\n' "$command"
      (cd "$work" && eval "$command" 2>&1) | normalize | eval "$filter"
    done
    echo '```'
    echo
  } >> "$out"
}
# Runs a command that the walkthrough does not show.
quietly() { (cd "$work" && eval "$1") > /dev/null 2>&1; }
wait_gone() {  # until the host path is gone, 20 seconds at most
  local i=0
  while [ -e "$work/$1" ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i + 1)); done
}

say <<'EOF'
## A walkthrough

The commands below can be pasted, one after the other, in the repository's root once `make demo`
(or plain `make`) has built the programs into `build/bin`; `make demo` itself goes the same way on
`build/demo-machine` with more to look at (the machine's tree and registry before the uninstall,
the road on Wine), and `make demo PLATFORM=95` on a Windows 95 machine. What follows each command
is what it prints, made by `scripts/readme.sh` from a real run (`make readme` writes it here, and
`make test` fails when a run prints anything else). Absolute paths start with `.../`, `...` marks
lines left out, and the uninstaller's size and the offsets in its file, which depend on the build,
are dotted out. First a machine, and two products that share a DLL:
EOF

block 'export PATH="$PWD/build/bin:$PATH"' \
  'rm -rf build/walkthrough && mkdir build/walkthrough' \
  'tidalix machine create build/walkthrough/machine --platform nt' \
  "tidalix install samples/other-product/manifest.json --machine build/walkthrough/machine ||| keep 'shared count|^installed'" \
  'tidalix machine snapshot build/walkthrough/machine --out build/walkthrough/before-install.txt' \
  'tidalix install samples/sample-product/manifest.json --machine build/walkthrough/machine'

say <<'EOF'
The install made `REMOVER.EXE` out of the uninstaller without a block (`build/bin/remover`) and
attached the block that describes what the uninstall removes: the texts, then the files, deepest
folders first, each folder the install made listed after the files in it, then the shortcuts
and the registry keys. `tidalix dump` shows it as the uninstaller will read it:
EOF

block 'tidalix machine snapshot build/walkthrough/machine --out build/walkthrough/before-uninstall.txt' \
  "tidalix dump --machine build/walkthrough/machine 'C:\\Program Files\\Sample Tools\\REMOVER.EXE' ||| sed -E 's/^0x[0-9A-F]+ /0x........ /; s/offset 0x[0-9A-F]+/offset 0x......../; s/: [0-9]+ bytes,/: ........ bytes,/' | elide '^    (slot ([3-9]|10)|file [3-6]):'"

say <<'EOF'
The uninstall runs the product's `UninstallString`, as the system's list of programs runs it. On
a terminal its boxes are drawn there and answered from the keyboard; here the answers are
scripted (`OK` confirms, `YES` deletes the write-protected `README.TXT`, `OK` closes the
completion), `--log` tells what the uninstaller did by the machine's own log of its calls, and
`TIDALIX_TRANSCRIPT` records what the screen showed, a JSON line a box:
EOF

block "TIDALIX_ANSWERS=OK,YES,OK TIDALIX_TRANSCRIPT=build/walkthrough/transcript.jsonl tidalix uninstall --machine build/walkthrough/machine 'Sample Tools' --log"
wait_gone 'build/walkthrough/machine/drive_c/Program Files/Sample Tools'
block "cat build/walkthrough/transcript.jsonl ||| sed -E 's/,\"look\":.*\$/,...}/'"

say <<'EOF'
The shared DLL stays, its count lowered to 1, since Other Product still uses it. The install
folder was kept only while `REMOVER.EXE` was in it: once the program has exited, its batch file
`Delme.bat` deletes the executable and the folder. Against the machine before the uninstall:
EOF

block 'tidalix diff build/walkthrough/before-uninstall.txt build/walkthrough/machine'

say <<'EOF'
`Delme.bat` itself goes at the next start of the machine, as the pending deletion asks. Then
the machine differs from its state before Sample Tools was installed only by the font's value
in the Fonts key, which the uninstaller cannot remove since it removes whole keys, not single
values:
EOF

block 'tidalix machine reboot build/walkthrough/machine' \
  'tidalix diff build/walkthrough/before-install.txt build/walkthrough/machine' \
  'tidalix programs build/walkthrough/machine'

say <<'EOF'
Last, the same uninstaller speaking another language: the Turkish product's block, in code page
1254, packed onto a Turkish machine, whose standard buttons are Turkish as well:
EOF

block 'tidalix machine create build/walkthrough/machine-tr --codepage 1254 --language tr' \
  "tidalix pack samples/turkish-product/manifest.json --out 'C:\\Program Files\\Turkce Araclar\\KALDIR.EXE' --machine build/walkthrough/machine-tr" \
  "TIDALIX_ANSWERS=OK,OK TIDALIX_TRANSCRIPT=build/walkthrough/transcript-tr.jsonl tidalix run build/walkthrough/machine-tr 'C:\\Program Files\\Turkce Araclar\\KALDIR.EXE'" \
  'cat build/walkthrough/transcript-tr.jsonl'
wait_gone 'build/walkthrough/machine-tr/drive_c/Program Files/Turkce Araclar'

if [ $write = no ]; then
  cat "$out"
  exit 0
fi
# README.md: the section from its heading to the next one is replaced.
readme="$root/README.md"
awk -v section="$out" '
  /^## A walkthrough$/ { while ((getline line < section) > 0) print line; skipping = 1; next }
  skipping && /^## / { skipping = 0 }
  !skipping { print }
' "$readme" > "$readme.new"
mv "$readme.new" "$readme"
echo "wrote the walkthrough into $readme"
