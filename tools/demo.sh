#!/usr/bin/env bash
# Builds the demonstration and runs it: the real program on a Raspberry Pi, the simulated board
# anywhere else.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tools/install-deps.sh --build
cmake -S . -B build -DLCD_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target lcd_demo lcd_demo_sim

if grep -qs 'Raspberry Pi' /proc/device-tree/model; then
  echo "Raspberry Pi found: running the real program (Ctrl-C ends it)."
  sudo ./build/lcd_demo
else
  out=${BOARDSIM_OUT:-sim-out}
  ./build/lcd_demo_sim
  echo "Simulated board: the snapshots of the glass are in $out/"
fi
