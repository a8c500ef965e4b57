# gnssrec.pc, written so that it is right wherever the package is installed.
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

function(gnssrec_install_pkgconfig template)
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
  if(BUILD_SHARED_LIBS)
    set(pc_cflags " -DGNSSREC_SHARED")
  endif()
  set(staged "${PROJECT_BINARY_DIR}/pkgconfig/gnssrec.pc.in")
  configure_file("${template}" "${staged}" @ONLY)
  install(CODE "
    set(pc_install_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${staged}\" \"${PROJECT_BINARY_DIR}/pkgconfig/gnssrec.pc\" @ONLY)
    file(INSTALL \"${PROJECT_BINARY_DIR}/pkgconfig/gnssrec.pc\" DESTINATION \"${destination}\")")
endfunction()
