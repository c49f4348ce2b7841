# What `cmake --install` puts in place:
#   the layers' headers (include/lcdboard/) and static libraries, the simulated board's libraries,
#   the CMake package LcdBoard (imported targets lcdboard::<name>, a version file), a pkg-config
#   file per backend, the programs, the picture (share/lcdboard/pic/) and launchers that start a
#   program in that folder.
# Components: dev (headers, libraries, CMake and pkg-config files), sim (the simulated board's
# programs) and pi (the programs for the Raspberry Pi); the Debian packages follow them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LCDBOARD_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/lcdboard)
set(LCDBOARD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/LcdBoard)
set(LCDBOARD_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(LCDBOARD_DATA_DIR ${CMAKE_INSTALL_DATADIR}/lcdboard)
set(LCDBOARD_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/lcdboard)

# The layers a program of one's own is built on, lowest first.
set(LCDBOARD_LAYERS lcdboard_device lcdboard_panel lcdboard_gui)
# The simulated board's libraries, lowest first; a library added to the simulated board is
# added here and nothing else changes.
set(LCDBOARD_SIM_LIBRARIES lcdboard_boardsim_machine lcdboard_boardsim_files lcdboard_boardsim_views lcdboard_boardsim_run
  lcdboard_boardsim)

# Each library is liblcdboard_<short>.a, imported as lcdboard::<short> (see lcdboard_alias).
install(TARGETS ${LCDBOARD_LAYERS} EXPORT LcdBoardTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${LCDBOARD_INCLUDE_DIR})
# The headers sit beside the sources; the fonts' header stays in fonts/ below the others.
foreach(folder device panel gui gui/fonts)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  cmake_path(GET folder FILENAME subfolder)
  if(NOT subfolder STREQUAL "fonts")
    set(subfolder "")
  endif()
  install(FILES ${headers} DESTINATION ${LCDBOARD_INCLUDE_DIR}/${subfolder} COMPONENT dev)
endforeach()

# Backends. The layers call the bcm2835 functions and a backend defines them: the program picks
# one by linking lcdboard::<backend>; nothing links one by default. The device layer and the
# backend's libraries form one link group, so the order in which a program names its libraries
# does not matter.
# lcdboard_backend(NAME <backend> LIBRARIES <targets>... [PKG_REQUIRES <modules>...]
#                  [DESCRIPTION <text>] [SYSTEM_LIBRARY <build target> <installed target> <flags>])
# SYSTEM_LIBRARY: a library of the machine's own that the backend links last (the bcm2835
# library), as a target of this build, the target LcdBoardConfig.cmake makes, and link flags.
# Exports the backend's static libraries as lcdboard::<short name>_static and the backend as
# lcdboard::<NAME>; writes lcdboard-<NAME>.pc.
function(lcdboard_backend)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;DESCRIPTION" "LIBRARIES;PKG_REQUIRES;SYSTEM_LIBRARY")
  # The export does not rename the targets inside a link group: the installed one names them.
  set(built lcdboard_device)
  set(installed lcdboard::device)
  set(pc_libs "")
  foreach(library IN LISTS arg_LIBRARIES)
    lcdboard_short_name(${library} short)
    set_target_properties(${library} PROPERTIES EXPORT_NAME ${short}_static)
    list(APPEND built ${library})
    list(APPEND installed lcdboard::${short}_static)
    string(PREPEND pc_libs " -llcdboard_${short}")
  endforeach()
  if(arg_SYSTEM_LIBRARY)
    list(GET arg_SYSTEM_LIBRARY 0 system_built)
    list(GET arg_SYSTEM_LIBRARY 1 system_installed)
    list(GET arg_SYSTEM_LIBRARY 2 system_flags)
    list(APPEND built ${system_built})
    list(APPEND installed ${system_installed})
    string(APPEND pc_libs " ${system_flags}")
  endif()
  set(backend lcdboard_backend_${arg_NAME})
  add_library(${backend} INTERFACE)
  list(JOIN built "," built)
  list(JOIN installed "," installed)
  target_link_libraries(${backend} INTERFACE
    "$<BUILD_INTERFACE:$<LINK_GROUP:RESCAN,${built}>>"
    "$<INSTALL_INTERFACE:$<LINK_GROUP:RESCAN,${installed}>>")
  set_target_properties(${backend} PROPERTIES EXPORT_NAME ${arg_NAME})
  install(TARGETS ${arg_LIBRARIES} ${backend} EXPORT LcdBoardTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)

  set(LCDBOARD_PC_NAME lcdboard-${arg_NAME})
  set(LCDBOARD_PC_DESCRIPTION "${arg_DESCRIPTION}")
  list(JOIN arg_PKG_REQUIRES ", " LCDBOARD_PC_REQUIRES)
  set(LCDBOARD_PC_BACKEND_LIBS "${pc_libs}")
  lcdboard_write_pc()
endfunction()

# pkg-config files find the prefix relative to themselves, so that a staged or unpacked tree
# works where it lies.
file(RELATIVE_PATH LCDBOARD_PC_TO_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig"
     "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" LCDBOARD_PC_TO_PREFIX "${LCDBOARD_PC_TO_PREFIX}")
function(lcdboard_write_pc)
  set(LCDBOARD_PC_LAYER_LIBS "")
  foreach(layer IN LISTS LCDBOARD_LAYERS)
    lcdboard_short_name(${layer} short)
    string(PREPEND LCDBOARD_PC_LAYER_LIBS " -llcdboard_${short}")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/lcdboard-backend.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${LCDBOARD_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${LCDBOARD_PC_NAME}.pc
          DESTINATION ${LCDBOARD_PKGCONFIG_DIR} COMPONENT dev)
endfunction()

# The simulated board: libpng for the snapshots, giflib for the recording, SDL2 for the window
# when it was built with one.
set(sim_requires libpng libgif)
if(BOARDSIM_HAS_WINDOW)
  list(APPEND sim_requires sdl2)
endif()
lcdboard_backend(NAME boardsim LIBRARIES ${LCDBOARD_SIM_LIBRARIES} PKG_REQUIRES ${sim_requires}
  DESCRIPTION "the LCD board's layers, linked with the simulated board")

# The kernel backend: GPIO character device and spidev.
lcdboard_backend(NAME kernelboard LIBRARIES lcdboard_kernelboard
  DESCRIPTION "the LCD board's layers, linked with GPIO and SPI through the Linux kernel")

# The register backend: the guard that refuses boards whose SoC the library cannot drive (it
# wraps bcm2835_init), then Debian's libbcm2835.a, which the installed package finds where it is
# installed (see LcdBoardConfig.cmake.in).
lcdboard_backend(NAME bcm2835 LIBRARIES lcdboard_soc_guard
  SYSTEM_LIBRARY lcdboard_bcm2835_library lcdboard::bcm2835_library "-Wl,--wrap=bcm2835_init -lbcm2835"
  DESCRIPTION "the LCD board's layers, linked with the bcm2835 library (root, /dev/mem)")

# The CMake package.
install(EXPORT LcdBoardTargets NAMESPACE lcdboard:: DESTINATION ${LCDBOARD_CMAKE_DIR}
        COMPONENT dev)
set(LCDBOARD_WITH_SDL2 ${BOARDSIM_HAS_WINDOW})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LcdBoardConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/LcdBoardConfig.cmake INSTALL_DESTINATION ${LCDBOARD_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/LcdBoardConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/LcdBoardConfig.cmake
              ${PROJECT_BINARY_DIR}/cmake/LcdBoardConfigVersion.cmake
        DESTINATION ${LCDBOARD_CMAKE_DIR} COMPONENT dev)

# Programs. Each runs in the data folder, where it finds ./pic/time.bmp, started by a launcher
# in bin/ of the same name in lower case with dashes.
# lcdboard_program(<target> <component>)
# The launcher finds both relative to itself (the install folders may be given as absolute paths).
file(RELATIVE_PATH LCDBOARD_DATA "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/lcdboard")
function(lcdboard_program target component)
  string(REPLACE "_" "-" launcher ${target})
  set(LCDBOARD_PROGRAM_NAME ${target})
  file(RELATIVE_PATH LCDBOARD_PROGRAM "${CMAKE_INSTALL_FULL_BINDIR}"
       "${CMAKE_INSTALL_FULL_LIBEXECDIR}/lcdboard/${target}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/launcher.sh.in
                 ${PROJECT_BINARY_DIR}/launchers/${launcher} @ONLY)
  install(TARGETS ${target} RUNTIME DESTINATION ${LCDBOARD_PROGRAM_DIR} COMPONENT ${component})
  install(PROGRAMS ${PROJECT_BINARY_DIR}/launchers/${launcher} DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${component})
endfunction()
lcdboard_program(lcd_demo_sim sim)
lcdboard_program(lcd_demo pi)
lcdboard_program(lcd_demo_kernel pi)
foreach(component sim pi)
  install(FILES ${PROJECT_SOURCE_DIR}/pic/time.bmp DESTINATION ${LCDBOARD_DATA_DIR}/pic
          COMPONENT ${component})
endforeach()
install(TARGETS boardsim_replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
