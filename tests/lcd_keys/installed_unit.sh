#!/bin/sh
# SPDX-License-Identifier: MIT
# The systemd unit starts lcd-keys where it was installed, also under a prefix given only when
# installing (cmake --install --prefix DIR), staged with DESTDIR in a folder of the test's own.
# Usage: installed_unit.sh BUILD-FOLDER CMAKE
set -eu
build=$1
cmake=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/lcd-keys-unit-XXXXXX")
trap 'rm -rf "$work"' EXIT
for prefix in /opt/elsewhere /usr; do
  stage=$work/stage$(echo "$prefix" | tr / -)
  if ! DESTDIR=$stage "$cmake" --install "$build" --component pi --prefix "$prefix" \
    >"$work/install.log" 2>&1; then
    # A build of some targets only cannot be installed; lcd-keys' own files must be there.
    if grep -q 'file INSTALL cannot find' "$work/install.log" &&
      ! grep -A2 'cannot find' "$work/install.log" | grep -q 'lcd-keys'; then
      echo "skipped: the build is not whole (a program of the package is not built)"
      exit 77
    fi
    cat "$work/install.log"
    echo "installing under $prefix failed"
    exit 1
  fi
  unit=$stage$prefix/lib/systemd/system/lcd-keys.service
  if ! grep -qx "ExecStart=$prefix/bin/lcd-keys" "$unit"; then
    echo "the unit installed under $prefix does not start $prefix/bin/lcd-keys:"
    grep ExecStart "$unit" || echo "(no unit at $unit)"
    exit 1
  fi
  [ -x "$stage$prefix/bin/lcd-keys" ] || { echo "no $prefix/bin/lcd-keys"; exit 1; }
done
echo "the unit starts the installed program under each prefix"
