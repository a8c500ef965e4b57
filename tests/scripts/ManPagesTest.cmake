# SPDX-License-Identifier: BSD-2-Clause
# The installed man pages: one for gnssrec and one for each subcommand its
# --help lists (no more, no fewer), each rendered by man-db's `man -l`
# without a complaint, naming itself and every option of its --help.
# Arguments: TOOL, BUILD_DIR (the build with the pages), MAN (man-db's man),
# MANDIR (their install folder under the prefix), WORK_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/../support/Run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ToolSubcommands.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
run("installing the man pages" ${CMAKE_COMMAND} --install ${BUILD_DIR} --component man
    --prefix ${WORK_DIR}/prefix)
set(man1 ${WORK_DIR}/prefix/${MANDIR}/man1)

gnssrec_tool_subcommands(${TOOL} subcommands descriptions)
set(want gnssrec.1)
foreach(name IN LISTS subcommands)
  list(APPEND want gnssrec-${name}.1)
endforeach()
list(SORT want)
file(GLOB installed RELATIVE ${man1} ${man1}/*)
list(SORT installed)
if(NOT installed STREQUAL want)
  message(FATAL_ERROR "installed man pages: ${installed}\nwant, from ${TOOL} --help: ${want}")
endif()

# The options of one --help text: the first column of its option lines
# ("  -j,--jobs UINT ...", "  --format TEXT ...").
function(help_options out)
  execute_process(COMMAND ${TOOL} ${ARGN} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help)
  if(rc)
    message(FATAL_ERROR "gnssrec ${ARGN} --help failed (${rc})")
  endif()
  string(REPLACE "\n" ";" lines "${help}")
  set(options "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  (-[-A-Za-z0-9,]+)")
      string(REPLACE "," ";" names "${CMAKE_MATCH_1}")
      list(APPEND options ${names})
    endif()
  endforeach()
  if(NOT options)
    message(FATAL_ERROR "gnssrec ${ARGN} --help lists no option")
  endif()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

# check_page(PAGE TITLE COMMAND...): PAGE renders, its NAME line starts with
# TITLE, and it names every option of `gnssrec COMMAND... --help`.
function(check_page page title)
  # Wide lines and the C locale, so no option is broken or typeset as a
  # Unicode hyphen.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C MANWIDTH=300 MANPAGER=cat PAGER=cat
                          ${MAN} -l ${man1}/${page}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(rc OR NOT err STREQUAL "")
    message(FATAL_ERROR "man -l ${page} (${rc}):\n${err}")
  endif()
  if(NOT text MATCHES "\nNAME\n +${title} - [^\n]+\n")
    message(FATAL_ERROR "${page} has no NAME line for ${title}:\n${text}")
  endif()
  help_options(options ${ARGN})
  foreach(option IN LISTS options)
    if(NOT text MATCHES "(^|[^-A-Za-z0-9])${option}([^-A-Za-z0-9]|$)")
      message(FATAL_ERROR "${page} does not name the option ${option} of gnssrec ${ARGN} --help:\n${text}")
    endif()
  endforeach()
  set(page_text "${text}" PARENT_SCOPE)
endfunction()

check_page(gnssrec.1 gnssrec)
foreach(name IN LISTS subcommands)
  # The tool's page leads to every subcommand's.
  if(NOT page_text MATCHES "gnssrec-${name}\\(1\\)")
    message(FATAL_ERROR "gnssrec.1 does not refer to gnssrec-${name}(1)")
  endif()
endforeach()
foreach(name IN LISTS subcommands)
  check_page(gnssrec-${name}.1 gnssrec-${name} ${name})
endforeach()
list(LENGTH subcommands count)
message(STATUS "man pages: gnssrec and ${count} subcommands")
