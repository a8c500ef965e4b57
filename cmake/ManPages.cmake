# The man pages of the tool, gnssrec(1) and gnssrec-SUBCOMMAND(1), written
# at build time by help2man from the tool's --help texts (GenerateManPages),
# so they say what the tool built beside them does. Installed under
# share/man/man1 (component man). Without help2man (Debian: help2man, in the
# man group of scripts/install-deps.sh) there are none, and the build says so.
find_program(GNSSREC_HELP2MAN help2man)
if(NOT TARGET gnssrec_tool)
  return()  # the tool's folder without the tool (for the Python module alone)
elseif(CMAKE_CROSSCOMPILING)
  message(STATUS "gnssrec: cross-compiling, so no man pages (they run the tool)")
elseif(NOT GNSSREC_HELP2MAN)
  message(STATUS "gnssrec: help2man not found, so no man pages (Debian: help2man)")
else()
  set(GNSSREC_MAN_DIR ${PROJECT_BINARY_DIR}/man)
  # There from the start, so an install from a build that left the pages out
  # (a build of the tool alone) installs none instead of failing.
  file(MAKE_DIRECTORY ${GNSSREC_MAN_DIR}/man1)
  add_custom_command(
    OUTPUT ${GNSSREC_MAN_DIR}/man1/gnssrec.1
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:gnssrec_tool> -DHELP2MAN=${GNSSREC_HELP2MAN}
            -DOUT_DIR=${GNSSREC_MAN_DIR} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/GenerateManPages.cmake
    DEPENDS gnssrec_tool ${PROJECT_SOURCE_DIR}/cmake/GenerateManPages.cmake
            ${PROJECT_SOURCE_DIR}/cmake/ToolSubcommands.cmake
    COMMENT "Writing the man pages of gnssrec with help2man"
    VERBATIM)
  add_custom_target(gnssrec_man ALL DEPENDS ${GNSSREC_MAN_DIR}/man1/gnssrec.1)
  if(GNSSREC_INSTALL)
    install(DIRECTORY ${GNSSREC_MAN_DIR}/man1/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT man FILES_MATCHING PATTERN "*.1")
  endif()
endif()
