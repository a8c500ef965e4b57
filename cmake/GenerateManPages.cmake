# SPDX-License-Identifier: BSD-2-Clause
# Writes the man pages of the gnssrec tool with help2man from its own --help
# texts: gnssrec(1) and one gnssrec-SUBCOMMAND(1) per subcommand the tool
# lists, so a new subcommand gets its page without a change here. Pages of
# subcommands the tool no longer has are removed.
# Run as: cmake -DTOOL=<gnssrec> -DHELP2MAN=<help2man> -DOUT_DIR=<dir>
#               -DVERSION=<x.y.z> -P GenerateManPages.cmake
# Writes OUT_DIR/man1/*.1; OUT_DIR/wrappers holds the helper scripts.
foreach(arg IN ITEMS TOOL HELP2MAN OUT_DIR VERSION)
  if(NOT ${arg})
    message(FATAL_ERROR "${arg} not set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/ToolSubcommands.cmake)
gnssrec_tool_subcommands(${TOOL} names descriptions)

set(man_dir ${OUT_DIR}/man1)
set(wrappers ${OUT_DIR}/wrappers)
file(MAKE_DIRECTORY ${man_dir} ${wrappers})
file(GLOB stale ${man_dir}/*.1)
if(stale)
  file(REMOVE ${stale})
endif()

# help2man(NAME PROGRAM DESCRIPTION ARGS...): writes man1/NAME.1.
function(help2man name program description)
  execute_process(
    COMMAND ${HELP2MAN} --no-info --section=1 --manual "gnssrec manual" --source "gnssrec ${VERSION}"
            --version-string=${VERSION} --name=${description} ${ARGN} --output=${man_dir}/${name}.1
            ${program}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "help2man for ${name} failed (${rc}): ${err}")
  endif()
endfunction()

file(WRITE ${OUT_DIR}/see-also-tool.h2m "[SEE ALSO]\n\\fBgnssrec\\fR(1)\n")
set(see_also "")
foreach(name description IN ZIP_LISTS names descriptions)
  # help2man runs a program with --help: this one runs the subcommand, and
  # names itself gnssrec in the usage line, as a user types it.
  set(wrapper ${wrappers}/gnssrec-${name})
  file(WRITE ${wrapper} "#!/bin/bash\nexec -a gnssrec '${TOOL}' ${name} \"$@\"\n")
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
  string(TOLOWER "${description}" description_lower)
  string(SUBSTRING "${description_lower}" 0 1 first)
  string(SUBSTRING "${description}" 1 -1 rest)
  help2man(gnssrec-${name} ${wrapper} "${first}${rest}"
           --include=${OUT_DIR}/see-also-tool.h2m)
  list(APPEND see_also "\\fBgnssrec\\-${name}\\fR(1)")
endforeach()

list(JOIN see_also ",\n" see_also)
file(WRITE ${OUT_DIR}/see-also-subcommands.h2m "[SEE ALSO]\n${see_also}\n")
set(wrapper ${wrappers}/gnssrec)
file(WRITE ${wrapper} "#!/bin/bash\nexec -a gnssrec '${TOOL}' \"$@\"\n")
file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
help2man(gnssrec ${wrapper} "GNSS reference-station records: NMEA logs, archives, times"
         --include=${OUT_DIR}/see-also-subcommands.h2m)
