# Fails when an include crosses the tool's layers the wrong way:
#  - a header of the command line (tools/gnssrec/) included from outside it;
#  - maps/ or the command line included from toolkit/;
#  - a shared header included by its bare name ("Records.h") instead of by
#    its folder ("toolkit/Records.h").
# Run as: cmake -DSOURCE_DIR=<top of the tree> -P check_layers.cmake
cmake_policy(SET CMP0057 NEW)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()

file(GLOB cli_headers RELATIVE ${SOURCE_DIR}/tools/gnssrec ${SOURCE_DIR}/tools/gnssrec/*.h)
file(GLOB shared_headers RELATIVE ${SOURCE_DIR}/tools
  ${SOURCE_DIR}/tools/toolkit/*.h ${SOURCE_DIR}/tools/maps/*.h)
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp
  ${SOURCE_DIR}/python/*.h ${SOURCE_DIR}/python/*.cpp
  ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp
  ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
  ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp)

set(faults "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
  file(STRINGS ${source} includes REGEX "^#include \"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    get_filename_component(name "${included}" NAME)
    if(NOT where MATCHES "^tools/gnssrec/" AND name IN_LIST cli_headers)
      if(included STREQUAL name OR included MATCHES "(^|/)gnssrec/${name}$")
        list(APPEND faults "${where}: includes the command line's ${included}")
      endif()
    endif()
    if(where MATCHES "^tools/toolkit/" AND included MATCHES "^maps/")
      list(APPEND faults "${where}: the toolkit includes ${included} from a layer above it")
    endif()
    foreach(shared IN LISTS shared_headers)
      get_filename_component(shared_name "${shared}" NAME)
      if(included STREQUAL shared_name)
        list(APPEND faults "${where}: includes \"${included}\" by its bare name, write \"${shared}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes across the tool's layers:\n  ${text}")
endif()
