# SPDX-License-Identifier: MIT
# Backend groups. The device layer reaches the board through its interface (device/
# board_interface.h); which backends a program carries is decided by the group it links, through
# the one definition of linkedBoards() that the group's choice library holds: a program links
# lcdboard::gui lcdboard::<group>; nothing links one by default. A group is a link group of the
# device layer, the backends, the choice and the system library they end with, so that the order
# in which a program names its libraries does not matter. The group is the same in this tree as
# installed (LcdBoardInstall.cmake installs it under the same name).
#   lcdboard_backend_group(NAME <name> CHOICE <target> BACKENDS <target>...
#                          [LIBRARIES <target>...]
#                          [SYSTEM_LIBRARY <build target> <installed target>])
# CHOICE: the library that defines linkedBoards() for the group.
# BACKENDS: the backends' libraries.
# LIBRARIES: further libraries of the project the backends link, installed with them.
# SYSTEM_LIBRARY: a library of the machine's own that the group links last (the bcm2835
# library), as a target of this build and as the target LcdBoardConfig.cmake makes.
# Makes lcdboard::<name> and sets LCDBOARD_<name>_LIBRARIES, the libraries to install with it,
# lowest first.
function(lcdboard_backend_group)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;CHOICE" "BACKENDS;LIBRARIES;SYSTEM_LIBRARY")
  set(built lcdboard_device ${arg_BACKENDS} ${arg_CHOICE})
  # The export does not rename the targets inside a link group: the installed group names them.
  set(installed "")
  foreach(target IN LISTS built)
    lcdboard_short_name(${target} short)
    list(APPEND installed lcdboard::${short})
  endforeach()
  if(arg_SYSTEM_LIBRARY)
    list(GET arg_SYSTEM_LIBRARY 0 system_built)
    list(GET arg_SYSTEM_LIBRARY 1 system_installed)
    list(APPEND built ${system_built})
    list(APPEND installed ${system_installed})
  endif()
  set(group lcdboard_${arg_NAME})
  add_library(${group} INTERFACE)
  lcdboard_alias(${group})
  list(JOIN built "," built)
  list(JOIN installed "," installed)
  target_link_libraries(${group} INTERFACE
    "$<BUILD_INTERFACE:$<LINK_GROUP:RESCAN,${built}>>"
    "$<INSTALL_INTERFACE:$<LINK_GROUP:RESCAN,${installed}>>")
  set(LCDBOARD_${arg_NAME}_LIBRARIES ${arg_LIBRARIES} ${arg_BACKENDS} ${arg_CHOICE} PARENT_SCOPE)
endfunction()

# The simulated board's libraries: the machine, its files, its views and the run around the
# program. A library added to the simulated board is added here, lowest first.
set(LCDBOARD_SIM_LIBRARIES lcdboard_boardsim_machine lcdboard_boardsim_files
  lcdboard_boardsim_views lcdboard_boardsim_run)

# The kernel backend alone: the GPIO character device and spidev (lcd_demo_kernel, lcd-keys).
lcdboard_backend_group(NAME kernelboard CHOICE lcdboard_kernelboard_choice
  BACKENDS lcdboard_kernelboard_backend)

if(TARGET lcdboard_bcm2835_library)
  # The register backend over the simulated board's bcm2835 functions (lcd_demo_sim): the
  # register path, call for call, on any PC.
  lcdboard_backend_group(NAME boardsim CHOICE lcdboard_boardsim_choice
    BACKENDS lcdboard_registerboard lcdboard_boardsim_front_door
    LIBRARIES ${LCDBOARD_SIM_LIBRARIES})
  # The register backend alone over Debian's libbcm2835.a (lcd_demo), which the installed
  # package finds where it is installed (see LcdBoardConfig.cmake.in).
  lcdboard_backend_group(NAME bcm2835 CHOICE lcdboard_bcm2835_choice
    BACKENDS lcdboard_registerboard
    SYSTEM_LIBRARY lcdboard_bcm2835_library lcdboard::bcm2835_library)
  # Every backend, chosen at run time (lcd-show, lcd-doctor, programs of one's own).
  lcdboard_backend_group(NAME boards CHOICE lcdboard_boards_choice
    BACKENDS lcdboard_kernelboard_backend lcdboard_registerboard lcdboard_boardsim_backend
    LIBRARIES ${LCDBOARD_SIM_LIBRARIES}
    SYSTEM_LIBRARY lcdboard_bcm2835_library lcdboard::bcm2835_library)
else()
  lcdboard_backend_group(NAME boards CHOICE lcdboard_boards_choice
    BACKENDS lcdboard_kernelboard_backend lcdboard_boardsim_backend
    LIBRARIES ${LCDBOARD_SIM_LIBRARIES})
endif()
