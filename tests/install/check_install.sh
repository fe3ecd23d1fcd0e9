#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets:
# the executables in bin/, each completion script where its shell looks for
# it (each shell is asked to find and use it), the reference pages and the
# manual pages.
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

# The manual pages: one per reference page but the host's (orn.md), named
# after the command ("orn_objectstore_instance_get.md" is
# objectstore-instance-get.1), plus the emulator's. Each prints the use
# line, examples and flag listings of its reference page, line for line,
# without a complaint from the formatter.
man1=$prefix/share/man/man1
want_pages=$( (cd "$docs" && ls -- *.md) | grep -vx orn.md | sed 's/^orn_//; s/\.md$/.1.gz/; s/_/-/g'
             echo objectstore-emulator.1.gz)
got_pages=$(cd "$man1" && ls)
[[ $(sort <<<"$want_pages") == "$(sort <<<"$got_pages")" ]] ||
  fail "share/man/man1 has: $got_pages"
if command -v man >/dev/null; then
  # The code blocks of a Markdown page, their lines without leading blanks.
  blocks() { awk '/^```/ {inside = !inside; next} inside {sub(/^ +/, ""); print}' "$1"; }
  for md in "$docs"/orn_*.md; do
    name=$(basename "$md" .md); name=${name#orn_}; name=${name//_/-}
    page=$man1/$name.1.gz
    [[ $(gzip -dc "$page" | head -c 4) == ".TH " ]] || fail "$name.1.gz is no gzipped manual page"
    text=$(LC_ALL=C MANWIDTH=200 man --warnings -l "$page" 2>&1 >/dev/null) ||
      fail "man cannot format $name.1.gz"
    [[ -z $text ]] || fail "$name.1.gz: $text"
    text=$(LC_ALL=C MANWIDTH=200 man -l "$page" | col -bx | sed 's/^ *//')
    grep -qx "$name - $(sed -n 3p "$md")" <<<"$text" || fail "$name.1.gz: no name line"
    while IFS= read -r line; do
      [[ -z $line ]] || grep -qxF -- "$line" <<<"$text" || fail "$name.1.gz lacks: $line"
    done < <(blocks "$md")
  done
  text=$(LC_ALL=C MANWIDTH=200 man -l "$man1/objectstore-emulator.1.gz" | col -bx)
  for flag in $("$prefix/bin/objectstore-emulator" --help | grep -oE -- '--[a-z-]+'); do
    grep -qF -- "[$flag" <<<"$text" || fail "objectstore-emulator.1.gz lacks $flag"
  done
else
  # A run that relies on this check (CI) must not pass without it.
  if [[ ,${OBJECTSTORE_CI_REQUIRE// /}, == *,man,* ]]; then
    fail "man is required here (OBJECTSTORE_CI_REQUIRE), but it is not installed"
  fi
  echo "install check: man not installed, manual pages not formatted"
fi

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
