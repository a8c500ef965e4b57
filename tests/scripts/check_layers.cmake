# SPDX-License-Identifier: BSD-2-Clause
# Fails when an include crosses the layers the wrong way. In the library, a
# folder includes only the folders below it (docs/design.md):
#   internal < platform < core < time < the record families (stations, nmea,
#   rtcm, status; none includes another) < rtcm3 < mqtt.
# On the tool side:
#  - a header of the command line (tools/gnssrec/) included from outside it;
#  - maps/ or the command line included from toolkit/;
#  - maps/ included from python/ or fuzz/ (they use the toolkit only);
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
    if(where MATCHES "^(python|fuzz)/" AND included MATCHES "^maps/")
      list(APPEND faults "${where}: python/ and fuzz/ use the toolkit only, not ${included}")
    endif()
    foreach(shared IN LISTS shared_headers)
      get_filename_component(shared_name "${shared}" NAME)
      if(included STREQUAL shared_name)
        list(APPEND faults "${where}: includes \"${included}\" by its bare name, write \"${shared}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

# The library's folders and what each may include besides itself.
set(below_internal "")
set(below_platform internal)
set(below_core platform internal)
set(below_time core platform internal)
set(families stations nmea rtcm status)
foreach(family IN LISTS families)
  set(below_${family} time core platform internal)
endforeach()
set(below_rtcm3 ${families} time core platform internal)
set(below_mqtt rtcm3 ${families} time core platform internal)
file(GLOB_RECURSE library_sources ${SOURCE_DIR}/gnssrec/*.h ${SOURCE_DIR}/gnssrec/*.cpp)
foreach(source IN LISTS library_sources)
  file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
  if(NOT where MATCHES "^gnssrec/([^/]+)/")
    continue()  # the umbrella headers and the registry's table see every folder
  endif()
  set(folder ${CMAKE_MATCH_1})
  if(NOT DEFINED below_${folder})
    list(APPEND faults "${where}: gnssrec/${folder}/ has no place in the library's layers (tests/scripts/check_layers.cmake)")
    continue()
  endif()
  file(STRINGS ${source} includes REGEX "^#include \"gnssrec/[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(included MATCHES "^gnssrec/([^/]+)/")
      set(target ${CMAKE_MATCH_1})
    else()
      set(target "the umbrella ${included}")
    endif()
    if(NOT target STREQUAL folder AND NOT target IN_LIST below_${folder})
      list(APPEND faults "${where}: gnssrec/${folder}/ includes ${included} from a layer it may not use")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes across the layers:\n  ${text}")
endif()
