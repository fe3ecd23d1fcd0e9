#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets:
# the executables in bin/, each completion script where its shell looks for
# it (each shell is asked to find and use it), and the reference pages.
# Usage: check_install.sh BUILD_DIR [CMAKE]
set -euo pipefail
build=$1
cmake=${2:-cmake}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for f in bin/objectstore bin/objectstore-emulator; do
  [[ -x $prefix/$f ]] || fail "$f is missing or not executable"
done
bin=$prefix/bin/objectstore
"$bin" info | grep -q '"name":"objectstore"' || fail "bin/objectstore info does not run"

# The scripts are what the installed executable prints.
declare -A scripts=(
  [bash]=share/bash-completion/completions/objectstore
  [zsh]=share/zsh/vendor-completions/_objectstore
  [fish]=share/fish/vendor_completions.d/objectstore.fish
)
for shell in bash zsh fish; do
  f=$prefix/${scripts[$shell]}
  [[ -f $f ]] || fail "${scripts[$shell]} is missing"
  cmp -s "$f" <("$bin" completion "$shell") || fail "${scripts[$shell]} differs from 'objectstore completion $shell'"
done

# The reference pages, one per visible command.
docs=$prefix/share/doc/objectstore
for page in orn.md orn_objectstore.md orn_objectstore_instance.md orn_objectstore_instance_get.md \
            orn_objectstore_service_version.md orn_objectstore_internal_set.md; do
  [[ -s $docs/$page ]] || fail "share/doc/objectstore/$page is missing"
done
[[ ! -e $docs/orn_objectstore_completion.md ]] || fail "a page for the hidden completion command"
head -1 "$docs/orn_objectstore_instance_get.md" | grep -qx '## orn objectstore instance get' ||
  fail "orn_objectstore_instance_get.md does not start with its title"

# Each shell finds the script in the prefix by its own rules and completes
# the subcommands with it (no server needed for those).
export PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share
want=$'help\ninstance\ninternal\nservice'
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
  got=$(bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion objectstore || exit 3
    COMP_WORDS=(objectstore ""); COMP_CWORD=1; COMP_LINE="objectstore "; COMP_POINT=12
    spec=$(complete -p objectstore) || exit 4
    fn=${spec#*-F }; fn=${fn%% *}
    "$fn" objectstore "" objectstore
    printf "%s\n" "${COMPREPLY[@]}"' | sort) || fail "bash did not load the installed script"
  [[ $got == "$want" ]] || fail "bash completes: $got"
else
  echo "install check: bash-completion not installed, bash not checked"
fi
if command -v fish >/dev/null; then
  got=$(HOME=$prefix XDG_CONFIG_HOME=$prefix/config fish -c 'complete -C "objectstore "' | cut -f1 | sort)
  [[ $got == "$want" ]] || fail "fish completes: $got"
else
  echo "install check: fish not installed, fish not checked"
fi
if command -v zsh >/dev/null; then
  # autoload +X loads the function from the first fpath entry that has it.
  zsh -f -c "fpath=($prefix/share/zsh/vendor-completions \$fpath)
             autoload +X -Uz _objectstore 2>/dev/null && (( \${+functions[_objectstore]} ))" ||
    fail "zsh does not find _objectstore on its vendor-completions path"
else
  echo "install check: zsh not installed, zsh not checked"
fi
echo "install check: ok ($prefix)"
