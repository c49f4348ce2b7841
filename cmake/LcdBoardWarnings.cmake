# SPDX-License-Identifier: MIT
# The compiler warnings of every build of this repository (the project and the tools built apart
# from it). Whether they stop the build is CMAKE_COMPILE_WARNING_AS_ERROR: the test command, the
# cross builds and the install stage turn it on (CMakePresets.json); a user's or packager's build
# leaves it off, so that a newer compiler's new warning does not stop it.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
# g++ on 32-bit ARM notes at every std::vector of a small struct that its parameter passing
# changed in GCC 7.1; nothing here is linked with objects that old.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  add_compile_options(-Wno-psabi)
endif()
