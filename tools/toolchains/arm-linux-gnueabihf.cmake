# SPDX-License-Identifier: MIT
# 32-bit Raspberry Pi OS (armhf). Debian's armhf compiler and libraries target ARMv7 with VFPv3,
# so the result runs on the Raspberry Pi 2, 3, 4, 400, Zero 2 W and Compute Modules 3 and 4, not
# on the ARMv6 boards (Raspberry Pi 1, Zero, Zero W, Compute Module 1).
# cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=tools/toolchains/arm-linux-gnueabihf.cmake
set(LCD_TARGET_TRIPLET arm-linux-gnueabihf)
set(LCD_TARGET_PROCESSOR arm)
set(LCD_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/raspberry-pi-os.cmake)
