#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the demonstration and runs it: on a Raspberry Pi the real program (the kernel build where
# SPI is on or the bcm2835 library cannot drive the SoC, the register build otherwise), the
# simulated board anywhere else.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tools/install-deps.sh --build
# The normal build's folder with every option the preset states, but without the tests (whose
# libraries --build does not install) and without warnings as errors; the test command states
# its own when it runs after this.
cmake --preset default -DLCD_BUILD_TESTS=OFF -DLCD_BUILD_BENCHMARKS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >/dev/null
source tools/jobs.sh
# lcd-show beside the demonstration (build/lcd-show), where the text and pictures layer's
# libraries are there.
targets=(lcd_demo lcd_demo_kernel lcd_demo_sim)
if cmake --build --preset default --target help | grep -qx '\.\.\. lcd_show'; then
  targets+=(lcd_show)
fi
cmake --build --preset default "${build_jobs[@]}" --target "${targets[@]}"

# Whether the SoC is one the bcm2835 library drives (Pi 1 to Pi 4 families): one of the device
# tree names in the list the register backend checks, kDrivenSocs in device/supported_soc.h.
# The choice below mirrors the rule of --board auto (lcdboard::chooseBoard, device/
# board_choice.cpp), with sudo for the register backend's root rights.
register_soc() {
  local driven
  driven=$(sed -n '/kDrivenSocs\[\] = {/,/};/p' device/supported_soc.h | grep -o '"brcm,[^"]*"' |
    tr -d '"')
  [ -n "$driven" ] || return 1
  tr '\0' '\n' </sys/firmware/devicetree/base/compatible 2>/dev/null | grep -qxFf <(echo "$driven")
}

if grep -qs 'Raspberry Pi' /proc/device-tree/model; then
  if [ -e /dev/spidev0.0 ]; then
    echo "Raspberry Pi with SPI on (/dev/spidev0.0): running lcd_demo_kernel without sudo (Ctrl-C ends it)."
    ./build/lcd_demo_kernel
  elif ! register_soc; then
    echo "Raspberry Pi whose SoC the bcm2835 library does not drive: running lcd_demo_kernel" \
      "without sudo (Ctrl-C ends it); it needs SPI on: dtparam=spi=on in /boot/firmware/config.txt, reboot."
    ./build/lcd_demo_kernel
  else
    echo "Raspberry Pi with SPI off: running lcd_demo through the SoC's registers with sudo (Ctrl-C ends it)."
    sudo ./build/lcd_demo
  fi
else
  out=${BOARDSIM_OUT:-sim-out}
  ./build/lcd_demo_sim
  echo "Simulated board: the snapshots of the glass are in $out/"
  [ ! -x build/lcd-show ] || echo "build/lcd-show shows a picture or text on it: build/lcd-show --help"
fi
