#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds lcd_demo, lcd_demo_sim and the tests for Raspberry Pi OS and runs the whole test
# suite under qemu-user on this machine.
#
#   tools/cross-test.sh arm64   # 64-bit Raspberry Pi OS, into build-arm64/
#   tools/cross-test.sh armhf   # 32-bit Raspberry Pi OS, into build-armhf/
#   tools/cross-test.sh arm64 build   # only the build (the test command's stage 40-arm64)
#   tools/cross-test.sh arm64 test    # only the suite, of a build made before (41-arm64-tests)
#
# Installs what is missing first (tools/cross-setup.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

what=${2:-all}
case $what in
all | build | test) ;;
*)
  echo "usage: $0 arm64|armhf [build|test]" >&2
  exit 2
  ;;
esac
source tools/cross-setup.sh "${1:-}"
source tools/jobs.sh

# The preset of the architecture (CMakePresets.json) names its folder, toolchain and options.
echo "== build-$arch/: cross build for $triplet, tests under qemu-$qemu_arch"
if [ "$what" != test ]; then
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch" "${build_jobs[@]}"
fi
if [ "$what" != build ]; then
  ctest --preset "$arch" -j "$jobs"
fi
