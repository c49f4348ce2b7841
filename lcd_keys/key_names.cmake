# SPDX-License-Identifier: MIT
# Writes the names of the keys and buttons of <linux/input-event-codes.h>, as the compiler of the
# build sees that header, as entries of a constexpr table, sorted by name: {"KEY_ESC", KEY_ESC},
# The limits and counts (KEY_MAX, KEY_CNT, KEY_MIN_INTERESTING) and KEY_RESERVED are no key.
# Run at build time: cmake -DCOMPILER=... -DFLAGS=... -DSOURCE=... -DOUTPUT=... -DDEPFILE=...
#   -P key_names.cmake
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(
  COMMAND ${COMPILER} ${FLAGS} -E -dM -x c++ -MD -MF ${DEPFILE} -MT ${OUTPUT} ${SOURCE}
  OUTPUT_VARIABLE macros
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "reading <linux/input-event-codes.h> with ${COMPILER} failed: ${errors}")
endif()
string(REGEX MATCHALL "#define (KEY|BTN)_[A-Z0-9_]+ " defines "${macros}")
set(names)
foreach(define IN LISTS defines)
  string(REGEX REPLACE "#define ([A-Z0-9_]+) " "\\1" name "${define}")
  if(NOT name MATCHES "^KEY_(MAX|CNT|MIN_INTERESTING|RESERVED)$")
    list(APPEND names ${name})
  endif()
endforeach()
list(LENGTH names count)
if(count LESS 100)
  message(FATAL_ERROR "<linux/input-event-codes.h> names only ${count} keys")
endif()
list(SORT names)
list(REMOVE_DUPLICATES names)
set(text "// Generated from <linux/input-event-codes.h> by lcd_keys/key_names.cmake.\n")
foreach(name IN LISTS names)
  string(APPEND text "{\"${name}\", ${name}},\n")
endforeach()
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
