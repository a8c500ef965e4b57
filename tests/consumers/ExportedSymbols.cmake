# SPDX-License-Identifier: BSD-2-Clause
# Every symbol the shared library exports belongs to the gnssrec namespace:
# its functions and data, or the typeinfo, virtual tables and thunks of its
# classes. Anything else (a helper, an instantiation of a standard template)
# is a symbol a host could collide with.
# Arguments: LIBRARY (the shared library), NM.
execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "nm -D ${LIBRARY} failed: ${err}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(foreign "")
set(ours 0)
foreach(line IN LISTS lines)
  # "ADDRESS TYPE NAME"; absolute symbols (type A) are the version nodes.
  if(NOT line MATCHES "^[0-9a-f]* ([A-Za-z]) (.*)$")
    message(FATAL_ERROR "unexpected nm line: ${line}")
  endif()
  set(type ${CMAKE_MATCH_1})
  set(plain "${CMAKE_MATCH_2}")
  if(type STREQUAL "A")
    continue()
  endif()
  if(plain MATCHES "^((typeinfo|typeinfo name|vtable|VTT) for |(virtual|non-virtual) thunk to )?gnssrec::"
     OR plain MATCHES "^construction vtable for gnssrec::.*-in-gnssrec::")
    math(EXPR ours "${ours} + 1")
  else()
    list(APPEND foreign "${type} ${plain}")
  endif()
endforeach()
if(foreign)
  string(REPLACE ";" "\n  " foreign "${foreign}")
  message(FATAL_ERROR "exported symbols outside the gnssrec namespace:\n  ${foreign}")
endif()
if(ours EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} exports nothing of gnssrec")
endif()
message(STATUS "${ours} exported symbols, all in gnssrec")
