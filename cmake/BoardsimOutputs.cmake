# SPDX-License-Identifier: MIT
# The simulated board's settings that name an output path, one row each: VARIABLE:FIELD:KIND,
# FIELD being the member of the run's Settings and KIND "folder" (the run writes its own files
# in it) or "file". The launcher makes each relative path relative to where it was started; the
# run checks that the files are distinct and none of them is what it writes in the folder.
set(BOARDSIM_OUTPUT_SETTINGS
  BOARDSIM_OUT:out:folder
  BOARDSIM_TRACE:trace:file
  BOARDSIM_RECORD:record:file)

# The same list as the launcher's words (BOARDSIM_OUTPUT_VARIABLES) and as rows of the run's
# constexpr table (BOARDSIM_OUTPUT_ROWS).
set(BOARDSIM_OUTPUT_VARIABLES "")
set(BOARDSIM_OUTPUT_ROWS "")
foreach(row IN LISTS BOARDSIM_OUTPUT_SETTINGS)
  string(REPLACE ":" ";" fields "${row}")
  list(GET fields 0 variable)
  list(GET fields 1 member)
  list(GET fields 2 kind)
  if(kind STREQUAL "folder")
    set(kind Folder)
  elseif(kind STREQUAL "file")
    set(kind File)
  else()
    message(FATAL_ERROR "BOARDSIM_OUTPUT_SETTINGS: ${row}: the kind is folder or file")
  endif()
  string(APPEND BOARDSIM_OUTPUT_VARIABLES " ${variable}")
  string(APPEND BOARDSIM_OUTPUT_ROWS
         "\n    OutputSetting{\"${variable}\", &Settings::${member}, OutputKind::${kind}},")
endforeach()
string(STRIP "${BOARDSIM_OUTPUT_VARIABLES}" BOARDSIM_OUTPUT_VARIABLES)
