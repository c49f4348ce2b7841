# 64-bit Raspberry Pi OS (arm64): Raspberry Pi 3, 4, 5, Zero 2 W and Compute Modules 3 and 4.
# cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=tools/toolchains/aarch64-linux-gnu.cmake
set(LCD_TARGET_TRIPLET aarch64-linux-gnu)
set(LCD_TARGET_PROCESSOR aarch64)
set(LCD_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/raspberry-pi-os.cmake)
