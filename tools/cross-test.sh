#!/usr/bin/env bash
# Cross-builds lcd_demo, lcd_demo_sim and the tests for Raspberry Pi OS and runs the whole test
# suite under qemu-user on this machine.
#
#   tools/cross-test.sh arm64   # 64-bit Raspberry Pi OS, into build-arm64/
#   tools/cross-test.sh armhf   # 32-bit Raspberry Pi OS, into build-armhf/
#
# Installs what is missing first (tools/cross-setup.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

source tools/cross-setup.sh "${1:-}"
build=build-$arch
jobs=$(nproc)

echo "== $build/: cross build for $triplet, tests under qemu-$qemu_arch"
cmake -S . -B "$build" -DLCD_WERROR=ON -DLCD_BUILD_TESTS=ON -DLCD_BUILD_BENCHMARKS=ON -DLCD_SANITIZE=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/tools/toolchains/$triplet.cmake" \
  >/dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs")
