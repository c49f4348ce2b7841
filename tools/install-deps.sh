#!/usr/bin/env bash
# Installs the Debian packages listed in tools/packages.txt that are not installed yet.
#   tools/install-deps.sh          everything, for the tests
#   tools/install-deps.sh --build  only what building the programs needs
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=$(cat "$here/packages.txt")
if [ "${1:-}" = --build ]; then
  list=$(sed '/^# -- the tests need/,$d' <<<"$list")
fi
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' <<<"$list")
missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q \
  --no-install-recommends "${missing[@]}"
