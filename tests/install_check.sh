#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that it holds every
# program and a man page for each that man renders.
#   tests/install_check.sh BUILD_DIR
# With "units": installs into a DESTDIR for the default prefix and for
# another, and checks that the units, the wrapper and the pages name that
# prefix's files and that systemd-analyze verifies the units there (exit 77,
# skipped, without systemd-analyze).
#   tests/install_check.sh BUILD_DIR units
set -euo pipefail
build=${1:?usage: install_check.sh BUILD_DIR [units]}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
kit="kestrel-night kestrel.service kestrel.timer kestrel-failure@.service kestrel.logrotate"

if [ "${2:-}" = units ]; then
  analyze=$(command -v systemd-analyze || true)
  if [ -z "$analyze" ] || [ ! -d /usr/lib/systemd/system ]; then
    echo "no systemd-analyze here: skipped"
    exit 77
  fi
  status=0
  for target in /usr/local /opt/kestrel; do
    root="$prefix/root${target//\//-}"
    DESTDIR="$root" cmake --install "$build" --prefix "$target" >/dev/null
    doc="$root$target/share/doc/kestrel"
    if [ "$target" != /usr/local ] &&
      stale=$(grep -l /usr/local "$doc"/* "$root$target"/share/man/man1/*.1); then
      echo "$target: still naming /usr/local: $stale"
      status=1
    fi
    grep -qx "ExecStart=$target/bin/kestrel" "$doc/kestrel.service" ||
      { echo "$target: kestrel.service does not start $target/bin/kestrel"; status=1; }
    grep -qx "bindir=$target/bin" "$doc/kestrel-night" ||
      { echo "$target: kestrel-night does not look in $target/bin"; status=1; }
    sh -n "$doc/kestrel-night" || { echo "$target: kestrel-night is not a valid script"; status=1; }
    # The units as the operator installs them, beside the system's own
    # (which give the targets every service needs) and its shell; the paths
    # they name are looked up inside the DESTDIR.
    mkdir -p "$root/etc/systemd/system" "$root/usr/lib/systemd" "$root/bin"
    cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
    cp /bin/sh "$root/bin/sh"
    cp "$doc/kestrel.service" "$doc/kestrel.timer" "$doc/kestrel-failure@.service" \
      "$root/etc/systemd/system/"
    if ! out=$(cd / && MANPATH="$root$target/share/man" SYSTEMD_LOG_LEVEL=warning \
      "$analyze" verify --root="$root" kestrel.service kestrel.timer \
      kestrel-failure@kestrel.service.service 2>&1) || [ -n "$out" ]; then
      echo "$target: systemd-analyze verify: $out"
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "units verified for /usr/local and /opt/kestrel"
  exit $status
fi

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
for file in $kit; do
  if [ ! -f "$prefix/share/doc/kestrel/$file" ]; then
    echo "missing: share/doc/kestrel/$file"
    status=1
  fi
done
[ -x "$prefix/share/doc/kestrel/kestrel-night" ] || { echo "kestrel-night is not executable"; status=1; }
# Nothing but the programs, the pages and the kit: no test tools, no libraries.
extra=$(cd "$prefix" && find . -type f | grep -vE '^\./bin/(kestrel|kestconf|flagclr|kcmd|pkzip|pkunzip|kestview)$|^\./share/man/man1/[a-z]+\.1$|^\./share/doc/kestrel/kestrel(-night|\.service|\.timer|-failure@\.service|\.logrotate)$' || true)
if [ -n "$extra" ]; then
  echo "unexpected files installed:"
  echo "$extra"
  status=1
fi
[ $status -eq 0 ] && echo "installed tree complete"
exit $status
