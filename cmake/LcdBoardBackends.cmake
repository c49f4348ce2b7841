# SPDX-License-Identifier: MIT
# Backends. The layers call the bcm2835 functions and a backend defines them: a program picks one
# by linking lcdboard::gui lcdboard::<backend>; nothing links one by default. A backend is a
# link group of the device layer and the backend's door, the library that defines those
# functions (and the system library it ends with), so the order in which a program names its
# libraries does not matter; the door brings the libraries below it. The group is the same in
# this tree and installed (LcdBoardInstall.cmake installs it under the same name).
#   lcdboard_backend(NAME <name> DOOR <target> [LIBRARIES <target>...]
#                    [SYSTEM_LIBRARY <build target> <installed target>])
# LIBRARIES: the libraries of the project the door links, installed with it.
# SYSTEM_LIBRARY: a library of the machine's own that the group links last (the bcm2835
# library), as a target of this build and as the target LcdBoardConfig.cmake makes.
# Makes lcdboard::<name> and sets LCDBOARD_<name>_LIBRARIES, the libraries to install with it,
# lowest first.
function(lcdboard_backend)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;DOOR" "LIBRARIES;SYSTEM_LIBRARY")
  lcdboard_short_name(${arg_DOOR} door)
  set(built lcdboard_device ${arg_DOOR})
  # The export does not rename the targets inside a link group: the installed group names them.
  set(installed lcdboard::device lcdboard::${door})
  if(arg_SYSTEM_LIBRARY)
    list(GET arg_SYSTEM_LIBRARY 0 system_built)
    list(GET arg_SYSTEM_LIBRARY 1 system_installed)
    list(APPEND built ${system_built})
    list(APPEND installed ${system_installed})
  endif()
  set(backend lcdboard_${arg_NAME})
  add_library(${backend} INTERFACE)
  lcdboard_alias(${backend})
  list(JOIN built "," built)
  list(JOIN installed "," installed)
  target_link_libraries(${backend} INTERFACE
    "$<BUILD_INTERFACE:$<LINK_GROUP:RESCAN,${built}>>"
    "$<INSTALL_INTERFACE:$<LINK_GROUP:RESCAN,${installed}>>")
  set(LCDBOARD_${arg_NAME}_LIBRARIES ${arg_LIBRARIES} ${arg_DOOR} PARENT_SCOPE)
endfunction()

# The simulated board: the machine, its files, its views, the run around the program and its
# front door (the bcm2835 functions over the machine). A library added to the simulated board
# is added here, lowest first, and nothing else changes.
lcdboard_backend(NAME boardsim DOOR lcdboard_boardsim_front_door
  LIBRARIES lcdboard_boardsim_machine lcdboard_boardsim_files lcdboard_boardsim_views
            lcdboard_boardsim_run)

# The kernel backend: the bcm2835 functions over the GPIO character device and spidev.
lcdboard_backend(NAME kernelboard DOOR lcdboard_kernelboard_front_door)

# The register backend: the guard that refuses boards whose SoC the library cannot drive (it
# wraps bcm2835_init), then Debian's libbcm2835.a, which the installed package finds where it is
# installed (see LcdBoardConfig.cmake.in).
lcdboard_backend(NAME bcm2835 DOOR lcdboard_soc_guard
  SYSTEM_LIBRARY lcdboard_bcm2835_library lcdboard::bcm2835_library)
