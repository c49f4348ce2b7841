# SPDX-License-Identifier: MIT
# Shared part of the Raspberry Pi OS toolchains: Debian's cross compiler for LCD_TARGET_TRIPLET,
# the target's libraries from Debian multiarch (/usr/lib/<triplet>), and qemu-user to run what
# the build makes (tests, test discovery) on the build machine.
#
# The including file sets LCD_TARGET_TRIPLET, LCD_TARGET_PROCESSOR and LCD_QEMU.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LCD_TARGET_PROCESSOR})
set(CMAKE_C_COMPILER ${LCD_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LCD_TARGET_TRIPLET}-g++)

# Libraries, headers and CMake package files of the target come from the multiarch folders
# below /usr; programs (code generators, scripts) are the build machine's own.
set(CMAKE_LIBRARY_ARCHITECTURE ${LCD_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${LCD_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must report the target's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${LCD_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# ctest and gtest_discover_tests run the target's programs through qemu-user. The target's
# loader and C and C++ libraries are the multiarch ones at their usual paths (/lib/ld-linux-*,
# /usr/lib/<triplet>), so the emulator needs no -L prefix; with one, qemu 7.2 hangs a forked
# child on its first file system call.
find_program(LCD_QEMU_PROGRAM ${LCD_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LCD_QEMU_PROGRAM})
