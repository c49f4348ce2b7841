# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place:
#   the layers' headers (include/lcdboard/, included as <lcdboard/DEV_Config.h>) and static
#   libraries, the simulated board's libraries,
#   the CMake package LcdBoard (imported targets lcdboard::<name>, a version file), a pkg-config
#   file per backend, the programs, the picture (share/lcdboard/pic/) and launchers that start a
#   program in that folder.
# Components: dev (headers, libraries, CMake and pkg-config files), sim (the simulated board's
# programs) and pi (the programs for the Raspberry Pi); the Debian packages follow them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Headers go to include/lcdboard/; a program's include path is include/, so that it names them
# <lcdboard/...> and no header of the board's takes a name of another library's.
set(LCDBOARD_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/lcdboard)
set(LCDBOARD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/LcdBoard)
set(LCDBOARD_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(LCDBOARD_DATA_DIR ${CMAKE_INSTALL_DATADIR}/lcdboard)
set(LCDBOARD_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/lcdboard)

# The layers a program of one's own is built on, lowest first.
set(LCDBOARD_LAYERS lcdboard_device lcdboard_panel lcdboard_gui lcdboard_keys)

# Each library is liblcdboard_<short>.a, imported as lcdboard::<short> (see lcdboard_alias).
install(TARGETS ${LCDBOARD_LAYERS} EXPORT LcdBoardTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The headers sit beside the sources; the fonts' header stays in fonts/ below the others.
set(LCDBOARD_HEADERS device/DEV_Config.h device/board_interface.h device/board_error.h
  device/board_wiring.h device/board_choice.h panel/LCD_Driver.h gui/LCD_GUI.h gui/LCD_Canvas.h
  gui/colours.h gui/LCD_FramePacer.h keys/KEY_Events.h)
install(FILES ${LCDBOARD_HEADERS} DESTINATION ${LCDBOARD_INCLUDE_DIR} COMPONENT dev)
install(FILES gui/fonts/fonts.h DESTINATION ${LCDBOARD_INCLUDE_DIR}/fonts COMPONENT dev)

# GPIO through sysfs and SPI through spidev: a library of its own, which needs no backend.
install(TARGETS lcdboard_sysfs_spidev EXPORT LcdBoardTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(LCDBOARD_SYSFS_SPIDEV_HEADERS sysfs_spidev/sysfs_gpio.h sysfs_spidev/dev_hardware_SPI.h)
install(FILES ${LCDBOARD_SYSFS_SPIDEV_HEADERS} DESTINATION ${LCDBOARD_INCLUDE_DIR} COMPONENT dev)

# Text beyond ASCII and pictures into a canvas, where FreeType, libjpeg and libpng were found: a
# library of its own over the drawing library (it takes memory from the heap).
if(TARGET lcdboard_media)
  set(LCDBOARD_WITH_MEDIA ON)
  install(TARGETS lcdboard_media EXPORT LcdBoardTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set(LCDBOARD_MEDIA_HEADERS media/canvas_image.h media/canvas_text.h media/utf8.h)
  install(FILES ${LCDBOARD_MEDIA_HEADERS} DESTINATION ${LCDBOARD_INCLUDE_DIR} COMPONENT dev)
else()
  set(LCDBOARD_WITH_MEDIA OFF)
endif()

# The same names in this tree: include/lcdboard/ of the build folder links to the headers, so
# that code built here may include them as <lcdboard/...> as an installed program does.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/include/lcdboard/fonts)
foreach(header IN LISTS LCDBOARD_HEADERS LCDBOARD_MEDIA_HEADERS LCDBOARD_SYSFS_SPIDEV_HEADERS)
  get_filename_component(name ${header} NAME)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${PROJECT_BINARY_DIR}/include/lcdboard/${name}
       SYMBOLIC)
endforeach()
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/gui/fonts/fonts.h
     ${PROJECT_BINARY_DIR}/include/lcdboard/fonts/fonts.h SYMBOLIC)
target_include_directories(lcdboard_device INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
target_include_directories(lcdboard_sysfs_spidev INTERFACE
  $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)

# pkg-config files find the prefix relative to themselves, so that a staged or unpacked tree
# works where it lies.
file(RELATIVE_PATH LCDBOARD_PC_TO_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig"
     "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" LCDBOARD_PC_TO_PREFIX "${LCDBOARD_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/lcdboard-sysfs-spidev.pc.in
               ${PROJECT_BINARY_DIR}/pkgconfig/lcdboard-sysfs-spidev.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/lcdboard-sysfs-spidev.pc
        DESTINATION ${LCDBOARD_PKGCONFIG_DIR} COMPONENT dev)
if(LCDBOARD_WITH_MEDIA)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/lcdboard-media.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/lcdboard-media.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/lcdboard-media.pc
          DESTINATION ${LCDBOARD_PKGCONFIG_DIR} COMPONENT dev)
endif()
# The layers above the device layer, highest first; the device layer goes into each backend's
# link group.
set(LCDBOARD_PC_LAYER_LIBS "")
foreach(layer IN LISTS LCDBOARD_LAYERS)
  if(NOT layer STREQUAL "lcdboard_device")
    lcdboard_short_name(${layer} short)
    string(PREPEND LCDBOARD_PC_LAYER_LIBS " -llcdboard_${short}")
  endif()
endforeach()

# A backend (LcdBoardBackends.cmake) with its libraries, and its pkg-config file
# lcdboard-<name>.pc.
#   lcdboard_install_backend(NAME <name> DESCRIPTION <text> [PKG_REQUIRES <modules>...]
#                            [PKG_LIBS <flags of the system library>])
# The groups share libraries: each is installed once, after the groups are listed.
set(LCDBOARD_GROUP_LIBRARIES "")
function(lcdboard_install_backend)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;DESCRIPTION;PKG_LIBS" "PKG_REQUIRES")
  set(libraries ${LCDBOARD_GROUP_LIBRARIES} ${LCDBOARD_${arg_NAME}_LIBRARIES} lcdboard_${arg_NAME})
  list(REMOVE_DUPLICATES libraries)
  set(LCDBOARD_GROUP_LIBRARIES ${libraries} PARENT_SCOPE)
  # The device layer, the backends and the group's choice call one another (the device layer
  # asks the choice for the backends, the backends take the device layer's errors): one link
  # group, as the CMake package links them.
  set(LCDBOARD_PC_BACKEND_LIBS "")
  foreach(library IN LISTS LCDBOARD_${arg_NAME}_LIBRARIES)
    lcdboard_short_name(${library} short)
    string(PREPEND LCDBOARD_PC_BACKEND_LIBS " -llcdboard_${short}")
  endforeach()
  string(PREPEND LCDBOARD_PC_BACKEND_LIBS " -Wl,--start-group -llcdboard_device")
  string(APPEND LCDBOARD_PC_BACKEND_LIBS " -Wl,--end-group")
  if(arg_PKG_LIBS)
    string(APPEND LCDBOARD_PC_BACKEND_LIBS " ${arg_PKG_LIBS}")
  endif()
  set(LCDBOARD_PC_NAME lcdboard-${arg_NAME})
  set(LCDBOARD_PC_DESCRIPTION "${arg_DESCRIPTION}")
  list(JOIN arg_PKG_REQUIRES ", " LCDBOARD_PC_REQUIRES)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/lcdboard-backend.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${LCDBOARD_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${LCDBOARD_PC_NAME}.pc
          DESTINATION ${LCDBOARD_PKGCONFIG_DIR} COMPONENT dev)
endfunction()

# The simulated board: libpng for the snapshots, giflib for the recording, SDL2 for the window
# when it was built with one.
set(sim_requires libpng libgif)
if(TARGET SDL2::SDL2)
  list(APPEND sim_requires sdl2)
endif()
lcdboard_install_backend(NAME kernelboard
  DESCRIPTION "the LCD board's layers, linked with GPIO and SPI through the Linux kernel")
if(TARGET lcdboard_bcm2835)
  lcdboard_install_backend(NAME boardsim PKG_REQUIRES ${sim_requires}
    DESCRIPTION "the LCD board's layers, the register backend over the simulated board")
  lcdboard_install_backend(NAME bcm2835 PKG_LIBS "-lbcm2835"
    DESCRIPTION "the LCD board's layers, linked with the bcm2835 library (root, /dev/mem)")
  lcdboard_install_backend(NAME boards PKG_REQUIRES ${sim_requires} PKG_LIBS "-lbcm2835"
    DESCRIPTION "the LCD board's layers with every backend, chosen when the program starts")
else()
  lcdboard_install_backend(NAME boards PKG_REQUIRES ${sim_requires}
    DESCRIPTION "the LCD board's layers with every backend, chosen when the program starts")
endif()
install(TARGETS ${LCDBOARD_GROUP_LIBRARIES} EXPORT LcdBoardTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)

# The CMake package.
install(EXPORT LcdBoardTargets NAMESPACE lcdboard:: DESTINATION ${LCDBOARD_CMAKE_DIR}
        COMPONENT dev)
if(TARGET SDL2::SDL2)
  set(LCDBOARD_WITH_SDL2 ON)
else()
  set(LCDBOARD_WITH_SDL2 OFF)
endif()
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
if(TARGET lcd_demo_sim)
  lcdboard_program(lcd_demo_sim sim)
endif()
lcdboard_program(lcd_doctor_sim sim)
if(TARGET lcd_demo)
  lcdboard_program(lcd_demo pi)
endif()
lcdboard_program(lcd_demo_kernel pi)
lcdboard_program(lcd_doctor pi)
# lcd-show takes the caller's paths, so it runs where it is started: no launcher. It carries
# every backend: the Pi's package holds it for the board, the simulator's for the simulated
# board, which it chooses on a machine that is no Pi.
if(LCD_HAS_MEDIA)
  foreach(component sim pi)
    install(TARGETS lcd_show RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  endforeach()
endif()
# lcd-keys needs no data folder: it goes to bin/ itself, with its udev rule, its systemd unit
# (not enabled by installing it) and an example of its key map.
install(TARGETS lcd_keys RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pi)
install(FILES ${PROJECT_SOURCE_DIR}/lcd_keys/65-lcd-keys.rules DESTINATION lib/udev/rules.d
        COMPONENT pi)
# The unit starts the program where it is installed: it is written when installing, with the
# prefix of that moment (cmake --install --prefix DIR), not the one configured.
install(CODE "
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  if(IS_ABSOLUTE \"\${bindir}\")
    set(CMAKE_INSTALL_FULL_BINDIR \"\${bindir}\")
  else()
    set(CMAKE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
  endif()
  # One folder per destination, so that installs side by side do not share the file.
  string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(unit \"${PROJECT_BINARY_DIR}/tools/lcd-keys/installed/\${destination}/lcd-keys.service\")
  configure_file(\"${PROJECT_SOURCE_DIR}/lcd_keys/lcd-keys.service.in\" \"\${unit}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
       FILES \"\${unit}\")
" COMPONENT pi)
install(FILES ${PROJECT_SOURCE_DIR}/lcd_keys/lcd-keys.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lcdboard-pi/examples COMPONENT pi)
foreach(component sim pi)
  install(FILES ${PROJECT_SOURCE_DIR}/pic/time.bmp DESTINATION ${LCDBOARD_DATA_DIR}/pic
          COMPONENT ${component})
endforeach()
install(TARGETS boardsim_replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
