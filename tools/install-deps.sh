#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that are not installed yet.
#   tools/install-deps.sh                    tools/packages.txt whole, for the tests
#   tools/install-deps.sh --build            only what building the programs needs
#   tools/install-deps.sh PACKAGE[:ARCH]...  the packages named; ARCH a Debian architecture (a
#                                            foreign one is added to dpkg first)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case ${1:-} in
"" | --build)
  list=$(cat "$here/packages.txt")
  if [ "${1:-}" = --build ]; then
    list=$(sed '/^# -- the tests need/,$d' <<<"$list")
  fi
  mapfile -t wanted < <(grep -v -E '^\s*(#|$)' <<<"$list")
  ;;
-*)
  echo "usage: $0 [--build | PACKAGE[:ARCH]...]" >&2
  exit 2
  ;;
*) wanted=("$@") ;;
esac

installed() {  # PACKAGE[:ARCH]
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' && return 0
  # A package for all architectures serves every one: installed as the build machine's, it is
  # installed for ARCH too.
  [[ $1 == *:* ]] && [ "$(dpkg-query -W -f='${Architecture}' "${1%%:*}" 2>/dev/null)" = all ] &&
    installed "${1%%:*}"
}

missing=()
foreign=()
native=$(dpkg --print-architecture)
for package in "${wanted[@]}"; do
  installed "$package" && continue
  missing+=("$package")
  if [[ $package == *:* ]]; then
    arch=${package##*:}
    [ "$arch" = "$native" ] || [ "$arch" = all ] || [[ " ${foreign[*]} " == *" $arch "* ]] ||
      foreign+=("$arch")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
for arch in "${foreign[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
done
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q \
  --no-install-recommends "${missing[@]}"
