#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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
jobs=$(nproc)

# The preset of the architecture (CMakePresets.json) names its folder, toolchain and options.
echo "== build-$arch/: cross build for $triplet, tests under qemu-$qemu_arch"
cmake --preset "$arch" >/dev/null
cmake --build --preset "$arch" -j "$jobs"
ctest --preset "$arch" -j "$jobs"
