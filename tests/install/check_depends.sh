#!/usr/bin/env bash
# The objectstore package's hand-written Depends against the libraries the
# executable opens by name when a command first talks to a server
# (src/http/lazy), which dpkg-shlibdeps cannot see: every such library must
# come from a package the field names, and every package it names must give
# one of them. A library's package is the one dpkg installed it from, so a
# new soname in the loader or a renamed package fails here.
# Usage: check_depends.sh BUILD_DIR   (exit 77: no dpkg, or nothing to check)
set -euo pipefail
build=$1
fail() { echo "depends check: $*" >&2; exit 1; }
command -v dpkg-query >/dev/null || { echo "depends check: no dpkg, not checked"; exit 77; }

# Linked with libcurl (OBJECTSTORE_LAZY_LIBS off), the executable opens no
# library by name, and dpkg-shlibdeps finds every one.
exe=$build/objectstore
if readelf -d "$exe" | grep -q 'NEEDED.*\[libcurl\.so'; then
  echo "depends check: linked with libcurl, dpkg-shlibdeps names its packages"
  exit 77
fi

depends=$(sed -n 's/^set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[[ -n $depends ]] || fail "no CPACK_DEBIAN_CLI_PACKAGE_DEPENDS in $build/CPackConfig.cmake"
# "libcurl4 (>= 7.88.1), libssl3" -> libcurl4, libssl3 (each alternative of "a | b" counts)
mapfile -t named < <(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/^ *//; s/ *$//' | grep . | sort -u)

# Library names in the executable, less those it is linked against (which
# dpkg-shlibdeps turns into dependencies itself).
mapfile -t linked < <(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
mapfile -t loaded < <(strings -a "$exe" | grep -E '^lib[A-Za-z0-9_+.-]+\.so\.[0-9]+$' | sort -u |
                      grep -vxF -f <(printf '%s\n' "${linked[@]}"))
((${#loaded[@]})) || fail "no library that $exe opens by name"

providers=()
for soname in "${loaded[@]}"; do
  pkg=$( (dpkg-query -S "*/$soname" 2>/dev/null || true) | sed -n 's/^\([^:,]*\).*/\1/p' | sort -u)
  [[ -n $pkg ]] || fail "$exe opens $soname, which no installed package provides"
  [[ $pkg != *$'\n'* ]] || fail "$soname comes from several packages: $pkg"
  printf '%s\n' "${named[@]}" | grep -qxF "$pkg" ||
    fail "$exe opens $soname from $pkg, which Depends ($depends) does not name"
  providers+=("$pkg")
done
for pkg in "${named[@]}"; do
  printf '%s\n' "${providers[@]}" | grep -qxF "$pkg" ||
    fail "Depends names $pkg, which gives none of the libraries opened: ${loaded[*]}"
done
echo "depends check: ok (${loaded[*]} from ${named[*]})"
