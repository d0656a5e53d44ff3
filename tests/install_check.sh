#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that it holds every
# program and a man page for each that man renders.
#   tests/install_check.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install_check.sh BUILD_DIR}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for program in kestrel kestconf flagclr kcmd pkzip pkunzip kestview; do
  if [ ! -x "$prefix/bin/$program" ]; then
    echo "missing program: bin/$program"
    status=1
  fi
  page="$prefix/share/man/man1/$program.1"
  if [ ! -f "$page" ]; then
    echo "missing man page: share/man/man1/$program.1"
    status=1
    continue
  fi
  text=$(MANWIDTH=80 man -l "$page" 2>&1 | sed "s/.\x08//g")
  if ! grep -q "^NAME" <<<"$text" || ! grep -q "$program" <<<"$text"; then
    echo "man -l does not render $program.1"
    status=1
  fi
  if warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) && [ -n "$warnings" ]; then
    echo "$program.1: $warnings"
    status=1
  fi
done
# The operations kit beside the documentation.
for file in kestrel-night kestrel.service kestrel.timer kestrel.logrotate; do
  if [ ! -f "$prefix/share/doc/kestrel/$file" ]; then
    echo "missing: share/doc/kestrel/$file"
    status=1
  fi
done
[ -x "$prefix/share/doc/kestrel/kestrel-night" ] || { echo "kestrel-night is not executable"; status=1; }
# Nothing but the programs, the pages and the kit: no test tools, no libraries.
extra=$(cd "$prefix" && find . -type f | grep -vE '^\./bin/(kestrel|kestconf|flagclr|kcmd|pkzip|pkunzip|kestview)$|^\./share/man/man1/[a-z]+\.1$|^\./share/doc/kestrel/kestrel(-night|\.service|\.timer|\.logrotate)$' || true)
if [ -n "$extra" ]; then
  echo "unexpected files installed:"
  echo "$extra"
  status=1
fi
[ $status -eq 0 ] && echo "installed tree complete"
exit $status
