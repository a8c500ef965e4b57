# SPDX-License-Identifier: BSD-2-Clause
# The pkg-config files (gnssrec.pc, gnssrec-mqtt.pc), written so that they
# are right wherever the package is installed.
#
# With a relative library folder (the usual case) every path is relative to
# the file's own folder, ${pcfiledir}, so the file stays right under any
# `cmake --install --prefix`, DESTDIR or a prefix moved afterwards. An
# absolute install folder is written as it is, never glued to the prefix; and
# when the library folder is absolute the file's folder says nothing about the
# prefix, so the prefix given at install time is written in.

# gnssrec_join_path(OUT BASE PATH): PATH when it is absolute, else BASE/PATH.
function(gnssrec_join_path out base path)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${base}/${path}" PARENT_SCOPE)
  endif()
endfunction()

# gnssrec_install_pkgconfig(TEMPLATE NAME [CFLAGS...]): installs NAME.pc from
# TEMPLATE, with @pc_prefix@, @pc_libdir@, @pc_includedir@ and @pc_cflags@
# (the CFLAGS, each after a space) filled in.
function(gnssrec_install_pkgconfig template name)
  set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    # Left for the install step to fill in (configure_file substitutes once).
    set(pc_prefix "@pc_install_prefix@")
    set(destination "${pc_dir}")
  else()
    file(RELATIVE_PATH up "/p/${pc_dir}" "/p")  # lib/pkgconfig -> ../..
    string(REGEX REPLACE "/$" "" up "${up}")
    set(pc_prefix "\${pcfiledir}/${up}")
    set(destination "\${CMAKE_INSTALL_PREFIX}/${pc_dir}")
  endif()
  gnssrec_join_path(pc_libdir "\${prefix}" "${CMAKE_INSTALL_LIBDIR}")
  gnssrec_join_path(pc_includedir "\${prefix}" "${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_cflags "")
  foreach(flag IN LISTS ARGN)
    string(APPEND pc_cflags " ${flag}")
  endforeach()
  set(staged "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in")
  configure_file("${template}" "${staged}" @ONLY)
  install(CODE "
    set(pc_install_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${staged}\" \"${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc\" @ONLY)
    file(INSTALL \"${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc\" DESTINATION \"${destination}\")")
endfunction()
