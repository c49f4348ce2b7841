# SPDX-License-Identifier: MIT
# Debian packages through CPack, one per install component; tools/package.sh makes them for
# amd64, arm64 and armhf (`cpack -G DEB` in a Release build with CMAKE_INSTALL_PREFIX=/usr).
#   liblcdboard-dev  headers, static libraries, CMake package, pkg-config files, and in
#                    /usr/share/doc/liblcdboard-dev/ the README, a short guide to the API and
#                    the examples (every machine)
#   lcdboard-sim     the demonstration, lcd-doctor and lcd-show on the simulated board, and the
#                    replay tool (a PC)
#   lcdboard-pi      the programs for the Raspberry Pi (arm64, armhf)
set(LCDBOARD_MAINTAINER "LCD board maintainers <maintainers@lcdboard.invalid>"
    CACHE STRING "The Maintainer field of the Debian packages")

# The Debian architecture of the machine the build is for, as dpkg names the target's triplet;
# the build machine's own where CMake knows no triplet.
set(LCDBOARD_DEB_ARCHITECTURE "")
if(CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE LCDBOARD_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(NOT LCDBOARD_DEB_ARCHITECTURE)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE LCDBOARD_DEB_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(LCDBOARD_DEB_ARCHITECTURE MATCHES "^(arm64|armhf)$")
  set(pi_or_sim pi)
else()
  set(pi_or_sim sim)
endif()

# Each package's copyright file, changelog and manual pages.
# The copyright files (machine-readable, DEP-5): our code under the MIT licence, the fonts under
# the Bitstream Vera fonts licence; the programs that link Debian's libbcm2835 statically (the
# Pi's lcd_demo, and lcd-show in both packages of programs, which carries every backend) are
# distributed under the GPL-3.
# lcdboard_gpl_stanza(<variable> <file>...): the stanza that puts those files under the GPL-3.
function(lcdboard_gpl_stanza out)
  list(JOIN ARGN " " files)
  set(${out} "
Files: ${files}
Copyright: 2011-2021 Mike McCauley (the bcm2835 library)
 2026 The lcdboard authors
License: GPL-3
 On Debian systems, the complete text of the GNU General Public License version 3
 can be found in \"/usr/share/common-licenses/GPL-3\".
Comment: These programs link Debian's libbcm2835 statically, which is under the
 GPL-3, so they are distributed under the GPL-3. Their source is Debian's
 bcm2835 source package (apt-get source bcm2835) and the lcdboard source
 repository. The other programs of this package do not link the bcm2835 library.
" PARENT_SCOPE)
endfunction()
set(LCDBOARD_COPYRIGHT_FILES "")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
               ${PROJECT_BINARY_DIR}/debian/copyright-dev @ONLY)
set(gpl_programs_sim "")
set(gpl_programs_pi usr/libexec/lcdboard/lcd_demo)
if(LCD_HAS_MEDIA)
  list(APPEND gpl_programs_sim usr/bin/lcd-show)
  list(APPEND gpl_programs_pi usr/bin/lcd-show)
endif()
if(gpl_programs_sim)
  lcdboard_gpl_stanza(LCDBOARD_COPYRIGHT_FILES ${gpl_programs_sim})
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
               ${PROJECT_BINARY_DIR}/debian/copyright-sim @ONLY)
lcdboard_gpl_stanza(LCDBOARD_COPYRIGHT_FILES ${gpl_programs_pi})
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
               ${PROJECT_BINARY_DIR}/debian/copyright-pi @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/debian/changelog > ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
set(man_pages_sim lcd-demo-sim lcd-doctor-sim boardsim_replay)
set(man_pages_pi lcd-demo lcd-demo-kernel lcd-doctor lcd-keys)
if(LCD_HAS_MEDIA)
  list(APPEND man_pages_sim lcd-show)
  list(APPEND man_pages_pi lcd-show)
endif()
list(REMOVE_DUPLICATES man_pages_sim)
set(compressed_pages "")
set(man_pages_all ${man_pages_sim} ${man_pages_pi})
list(REMOVE_DUPLICATES man_pages_all)
foreach(page IN LISTS man_pages_all)
  set(compressed ${PROJECT_BINARY_DIR}/debian/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.1 VERBATIM)
  list(APPEND compressed_pages ${compressed})
endforeach()
add_custom_target(lcdboard_package_docs ALL
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz ${compressed_pages})

# The dev package's documents: the README, the API guide and the examples, as in the source
# tree (the examples build against the installed package as they stand).
set(dev_doc ${CMAKE_INSTALL_DATADIR}/doc/liblcdboard-dev)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/api.md
        DESTINATION ${dev_doc} COMPONENT dev EXCLUDE_FROM_ALL)
foreach(example status_screen animation)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/${example} DESTINATION ${dev_doc}/examples
          COMPONENT dev EXCLUDE_FROM_ALL
          REGEX "/${example}/(${example}|\\..*)$" EXCLUDE)
endforeach()

set(CPACK_DEBIAN_DEV_PACKAGE_NAME liblcdboard-dev)
set(CPACK_DEBIAN_SIM_PACKAGE_NAME lcdboard-sim)
set(CPACK_DEBIAN_PI_PACKAGE_NAME lcdboard-pi)
foreach(component dev sim pi)
  string(TOUPPER ${component} upper)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright-${component}
          DESTINATION ${doc} RENAME copyright COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${doc} COMPONENT ${component} EXCLUDE_FROM_ALL)
  foreach(page IN LISTS man_pages_${component})
    install(FILES ${PROJECT_BINARY_DIR}/debian/${page}.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dev ${pi_or_sim})
set(CPACK_PACKAGE_NAME lcdboard)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${LCDBOARD_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LCDBOARD_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)

# The static libraries leave their shared libraries to the program that links them: the dev
# package brings their headers and link files. The simulated board links SDL2 when it has a
# window.
set(dev_depends libbcm2835-dev libpng-dev libgif-dev)
if(TARGET SDL2::SDL2)
  list(APPEND dev_depends libsdl2-dev)
endif()
# The text and pictures layer: FreeType, fontconfig and libjpeg, and DejaVu Sans as its default
# face.
if(TARGET lcdboard_media)
  list(APPEND dev_depends libfreetype-dev libfontconfig-dev libjpeg-dev fonts-dejavu-core)
endif()
list(JOIN dev_depends ", " CPACK_DEBIAN_DEV_PACKAGE_DEPENDS)
# lcd-show's default face.
if(LCD_HAS_MEDIA)
  set(CPACK_DEBIAN_PI_PACKAGE_DEPENDS fonts-dejavu-core)
  set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS fonts-dejavu-core)
endif()
# The display overlays copied to the Pi's boot partition and removed with the package.
set(CPACK_DEBIAN_PI_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/display/debian/postinst
    ${PROJECT_SOURCE_DIR}/display/debian/postrm)

set(CPACK_COMPONENT_DEV_DESCRIPTION "library for a 128 x 128 SPI colour panel board on a Raspberry Pi
The layers for a small colour display board on a Raspberry Pi (a 128 x
128 TFT panel on SPI, a five-way joystick and three keys): pins, SPI and
delays, the panel driver, and a drawing library with five bitmap fonts,
key events, and UTF-8 text and pictures into a canvas in memory,
as headers and static libraries with a CMake package (LcdBoard) and pkg-
config files. A program links one backend: the bcm2835 library for the
real board, or the simulated board, which runs the same program on a PC
and writes PNG snapshots of the glass.")
set(CPACK_COMPONENT_SIM_DESCRIPTION "display board demonstration on a simulated board
The demonstration for a small colour display board on a Raspberry Pi (a
128 x 128 TFT panel on SPI, a joystick and three keys), linked with a
simulated board: it runs on a PC, presses the keys from a script and
writes PNG snapshots of the panel (lcd-demo-sim). Also lcd-doctor-sim,
the board's checks and test on the simulated board, lcd-show, which shows
a picture or lines of text on the simulated panel, and boardsim_replay,
which renders a captured panel byte stream into a PNG.")
set(CPACK_COMPONENT_PI_DESCRIPTION "display board demonstration for the Raspberry Pi
The demonstration for a small colour display board on a Raspberry Pi (a
128 x 128 TFT panel on SPI, a joystick and three keys): it paints a
demonstration screen, shows a picture and then lights a key's box while
the key is held (lcd-demo-kernel, without root, through the kernel's GPIO
and SPI drivers, on every Pi; lcd-demo, as root, through the bcm2835
library, on the Pi 1 to 4). Also lcd-doctor, which checks what the board
needs (SPI, the GPIO lines, groups, config.txt) with a remedy for each
fault, and tests the panel, the backlight and the keys; lcd-show, which
shows a picture or lines of text on the panel from a shell script; and
lcd-keys, which makes the joystick and keys a Linux keyboard.")

# python3-lcdboard: the Python module and its package lcdboard (lcdboard.luma beside it), where
# the module is built (a PC's build: the Pi's needs the target's Python headers).
if(TARGET lcdboard_python AND pi_or_sim STREQUAL sim)
  set(LCDBOARD_COPYRIGHT_FILES "")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
                 ${PROJECT_BINARY_DIR}/debian/copyright-python @ONLY)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-lcdboard)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= 3.11), python3 (<< 3.12), python3-pil, python3-numpy, fonts-dejavu-core")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-luma.core)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/python3-lcdboard)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright-python
          DESTINATION ${doc} RENAME copyright COMPONENT python EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${doc} COMPONENT python EXCLUDE_FROM_ALL)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "display board library for Python, on a simulated board
The library for a small colour display board on a Raspberry Pi (a 128 x
128 TFT panel on SPI, a joystick and three keys) as the Python module
lcdboard: Pillow images and numpy arrays to the panel, converted in C++
and sent through a canvas so that only what changed goes out, text,
pictures, drawing and key events; lcdboard.luma, a device on which
luma.core's canvas, terminal, sprites and viewport run. It drives the
board through the kernel's GPIO and SPI drivers, or the simulated board,
which writes PNG snapshots of the panel.")
endif()

include(CPack)
