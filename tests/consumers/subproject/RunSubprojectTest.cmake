# SPDX-License-Identifier: BSD-2-Clause
# Builds the host in this folder, which add_subdirectory()s gnssrec, and
# checks what a host must be able to count on:
#   - a host that set no build type keeps none;
#   - the host's install installs the host's files and nothing of ours,
#     unless it asks for them with GNSSREC_INSTALL;
#   - asked for, with an absolute library folder, the installed gnssrec.pc
#     names that folder and the prefix given at install time.
# Arguments: GNSSREC_SOURCE_DIR, WORK_DIR, GENERATOR, CXX, SHARED.
file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)

include(${CMAKE_CURRENT_LIST_DIR}/../../support/Run.cmake)

# installed_files(OUT ROOT): the files under ROOT, relative to it, sorted.
function(installed_files out root)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

run("configuring the host" ${CMAKE_COMMAND} -S ${GNSSREC_SOURCE_DIR}/tests/consumers/subproject
    -B ${build} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DBUILD_SHARED_LIBS=${SHARED}
    -DGNSSREC_SOURCE_DIR=${GNSSREC_SOURCE_DIR})
file(READ ${build}/host-build-type.txt seen)
file(STRINGS ${build}/CMakeCache.txt cached REGEX "^CMAKE_BUILD_TYPE:")
if(NOT seen STREQUAL "[]" OR NOT cached MATCHES "^CMAKE_BUILD_TYPE:[A-Z]*=$")
  message(FATAL_ERROR "the host set no build type but has one: ${seen}, ${cached}")
endif()
run("building the host" ${CMAKE_COMMAND} --build ${build})
run("the host program" ${build}/host)

run("installing the host" ${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/host-only)
installed_files(files ${WORK_DIR}/host-only)
if(NOT files STREQUAL "bin/host")
  message(FATAL_ERROR "the host's install installed more than its program: ${files}")
endif()

# Asked for: headers, library and package files, the library folder absolute.
set(libdir ${WORK_DIR}/abs/lib)
set(prefix ${WORK_DIR}/with-gnssrec)
run("reconfiguring with GNSSREC_INSTALL" ${CMAKE_COMMAND} ${build} -DGNSSREC_INSTALL=ON
    -DCMAKE_INSTALL_LIBDIR=${libdir})
run("installing with gnssrec" ${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
foreach(file IN ITEMS ${prefix}/include/gnssrec/gnssrec.h ${libdir}/cmake/gnssrec/gnssrecConfig.cmake
                      ${libdir}/pkgconfig/gnssrec.pc)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "asked for, the install left out ${file}")
  endif()
endforeach()
set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${libdir}/pkgconfig PKG_CONFIG_LIBDIR=)
foreach(variable_value IN ITEMS "libdir=${libdir}" "includedir=${prefix}/include")
  string(REGEX MATCH "^[a-z]+" variable "${variable_value}")
  run("pkg-config --variable=${variable}" ${env} pkg-config --variable=${variable} gnssrec)
  string(STRIP "${run_output}" value)
  if(NOT "${variable}=${value}" STREQUAL variable_value)
    message(FATAL_ERROR "gnssrec.pc gives ${variable}=${value}, want ${variable_value}")
  endif()
endforeach()
run("pkg-config --cflags --libs gnssrec" ${env} pkg-config --cflags --libs gnssrec)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run("compiling with the pkg-config flags" ${CXX} -std=c++17 ${GNSSREC_SOURCE_DIR}/tests/install/main.cpp
    ${flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/pkg-config-consumer)
run("the pkg-config program" ${WORK_DIR}/pkg-config-consumer)
