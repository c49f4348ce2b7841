# SPDX-License-Identifier: MIT
# 64-bit Raspberry Pi OS (arm64), which runs on the ARMv8 boards: Raspberry Pi 3, 4, 400, 5,
# Zero 2 W, Compute Modules 3, 4 and 5. The bcm2835 library drives those up to the Pi 4 family.
# cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=tools/toolchains/aarch64-linux-gnu.cmake
set(LCD_TARGET_TRIPLET aarch64-linux-gnu)
set(LCD_TARGET_PROCESSOR aarch64)
set(LCD_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/raspberry-pi-os.cmake)
