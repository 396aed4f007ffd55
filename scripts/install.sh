#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Linux tool as people install tools, from a build's bin folder:
#
#   PREFIX/bin/tidalix                      the command (a link into its own folder)
#   PREFIX/lib/tidalix/                     the command, the uninstaller template (remover) and
#                                           the programs of a machine it copies (cmd, regsvr, the sample
#                                           server the samples name as {bin}), found beside it
#   PREFIX/share/man/man1/tidalix.1         the manual page, from the help texts
#   PREFIX/share/bash-completion/completions/tidalix, share/zsh/vendor-completions/_tidalix,
#   share/fish/vendor_completions.d/tidalix.fish   the completion of each shell
#   PREFIX/share/doc/tidalix/               README, LICENSE, the docs and the sample products
#
#   scripts/install.sh install BIN PREFIX [DESTDIR]
#   scripts/install.sh uninstall PREFIX [DESTDIR]
# DESTDIR stages the files for a package, as GNU makefiles do.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
programs=(tidalix remover cmd regsvr sample_server.dll)

action=${1:?usage: install.sh install BIN PREFIX [DESTDIR] | uninstall PREFIX [DESTDIR]}
case "$action" in
  install)
    bin=${2:?BIN}
    prefix=${3:?PREFIX}
    dest=${4:-}
    ;;
  uninstall)
    prefix=${2:?PREFIX}
    dest=${3:-}
    ;;
  *) echo "install.sh: no action $action" >&2; exit 2 ;;
esac
top="$dest$prefix"
man="$top/share/man/man1/tidalix.1"
bash_completion="$top/share/bash-completion/completions/tidalix"
zsh_completion="$top/share/zsh/vendor-completions/_tidalix"
fish_completion="$top/share/fish/vendor_completions.d/tidalix.fish"
doc="$top/share/doc/tidalix"

if [ "$action" = uninstall ]; then
  rm -f "$top/bin/tidalix" "$man" "$bash_completion" "$zsh_completion" "$fish_completion"
  rm -rf "$top/lib/tidalix" "$doc"
  # The folders the install made go too when nothing else is left in them.
  for d in "$top/bin" "$top/lib" "$(dirname "$man")" "$(dirname "$bash_completion")" "$(dirname "$zsh_completion")" \
      "$(dirname "$fish_completion")" "$(dirname "$doc")"; do
    while [ "$d" != "$top" ] && [ -d "$d" ] && rmdir "$d" 2>/dev/null; do d=$(dirname "$d"); done
  done
  echo "removed tidalix from $top"
  exit 0
fi

for p in "${programs[@]}"; do
  [ -e "$bin/$p" ] || { echo "install.sh: $bin/$p is missing; run make first" >&2; exit 1; }
done
install -d "$top/bin" "$top/lib/tidalix" "$(dirname "$man")" "$(dirname "$bash_completion")" "$doc/docs"
for p in "${programs[@]}"; do
  mode=0755
  [ "$p" = sample_server.dll ] && mode=0644
  install -m "$mode" "$bin/$p" "$top/lib/tidalix/$p"
done
ln -sfn ../lib/tidalix/tidalix "$top/bin/tidalix"
tool="$top/lib/tidalix/tidalix"
"$tool" help --man > "$man.new" && mv "$man.new" "$man"
chmod 0644 "$man"
install -d "$(dirname "$zsh_completion")" "$(dirname "$fish_completion")"
"$tool" completion bash > "$bash_completion"
"$tool" completion zsh > "$zsh_completion"
"$tool" completion fish > "$fish_completion"
install -m 0644 "$root/README.md" "$root/LICENSE" "$doc/"
install -m 0644 "$root"/docs/*.md "$doc/docs/"
rm -rf "$doc/samples"
cp -r "$root/samples" "$doc/samples"
chmod -R u+rwX,go+rX,go-w "$doc/samples"
echo "installed tidalix into $top (the command: $prefix/bin/tidalix)"
