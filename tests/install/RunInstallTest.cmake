# SPDX-License-Identifier: BSD-2-Clause
# Installs the built library into a scratch prefix and uses it from outside
# every way a host can:
#   - find_package() of the installed package, and of the build tree itself,
#     with the MQTT component when it was built;
#   - what find_package() answers for versions and components it does not
#     have: the version file accepts only the same minor while gnssrec is
#     0.x, and a missing component is named;
#   - pkg-config (gnssrec.pc, gnssrec-mqtt.pc), from the prefix and from a
#     copy of it moved elsewhere;
#   - the shared library's SONAME: major.minor while 0.x;
#   - every installed header alone under a consumer's strict warnings, and a
#     program that calls into every exported class (../consumers/headers),
#     with the build's compiler and OTHER_CXX (g++ and clang++).
# Arguments: GNSSREC_BUILD_DIR, GNSSREC_SOURCE_DIR, WORK_DIR, GENERATOR,
# CXX (the compiler of the build), SHARED (ON for a shared library), MQTT
# (1 when the MQTT component was built), VERSION (the project's version),
# OTHER_CXX (the other compiler, may be empty).
cmake_policy(VERSION 3.21)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/../support/Run.cmake)

# consumer(NAME SOURCE_DIR CMAKE_ARGS...): configures, builds an outside project.
function(consumer name source)
  run("configuring ${name}" ${CMAKE_COMMAND} -S ${source} -B ${WORK_DIR}/${name} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX} ${ARGN})
  run("building ${name}" ${CMAKE_COMMAND} --build ${WORK_DIR}/${name})
endfunction()

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" major_minor "${VERSION}")
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})

run("installing" ${CMAKE_COMMAND} --install ${GNSSREC_BUILD_DIR} --prefix ${prefix})

# find_package, installed and from the build tree.
consumer(find-installed ${GNSSREC_SOURCE_DIR}/tests/install -DCMAKE_PREFIX_PATH=${prefix}
         -DWANT_VERSION=${major_minor})
run("the find_package program (installed)" ${WORK_DIR}/find-installed/consumer)
message(STATUS "installed: ${run_output}")
# gnssrec_DIR names the one folder find_package may take the package from.
consumer(find-build-tree ${GNSSREC_SOURCE_DIR}/tests/install -Dgnssrec_DIR=${GNSSREC_BUILD_DIR}
         -DWANT_VERSION=${major_minor})
run("the find_package program (build tree)" ${WORK_DIR}/find-build-tree/consumer)

# probe(WHERE VERSION COMPONENTS FOUND MESSAGE_PART): find_package() of the
# package at WHERE ("prefix" or "build tree") for VERSION and COMPONENTS
# (comma-separated) must answer FOUND, and when not found its message must
# contain MESSAGE_PART.
set(probe_count 0)
function(probe where version components want_found want_message)
  math(EXPR n "${probe_count} + 1")
  set(probe_count ${n} PARENT_SCOPE)
  if(where STREQUAL "prefix")
    set(find -DCMAKE_PREFIX_PATH=${prefix})
  else()
    set(find -Dgnssrec_DIR=${GNSSREC_BUILD_DIR})
  endif()
  set(dir ${WORK_DIR}/probe-${n})
  run("configuring probe ${n}" ${CMAKE_COMMAND} -S ${GNSSREC_SOURCE_DIR}/tests/install/probe -B ${dir}
      -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} ${find} -DWANT_VERSION=${version}
      "-DWANT_COMPONENTS=${components}")
  file(STRINGS ${dir}/probe.txt answer)
  list(GET answer 0 found)
  set(what "find_package(gnssrec ${version} COMPONENTS ${components}) from the ${where}")
  if(want_found AND NOT found)
    message(FATAL_ERROR "${what} found nothing:\n${answer}")
  elseif(NOT want_found AND found)
    message(FATAL_ERROR "${what} was found, want not found")
  elseif(NOT want_found AND want_message)
    string(FIND "${answer}" "${want_message}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what}: the message does not name '${want_message}':\n${answer}")
    endif()
  endif()
endfunction()

# Versions. While 0.x a minor release may break the interface, so only the
# same major.minor is accepted (a bare "0" too would take any 0.x).
math(EXPR next_minor "${minor} + 1")
math(EXPR next_major "${major} + 1")
if(major EQUAL 0)
  set(same_major_other_minor FALSE)
else()
  set(same_major_other_minor TRUE)
endif()
probe(prefix "${VERSION}" "" TRUE "")
probe(prefix "${major_minor}" "" TRUE "")
probe(prefix "${major}.${minor}.0" "" TRUE "")
probe(prefix "${major}.${next_minor}" "" FALSE "")
probe(prefix "${next_major}.0" "" FALSE "")
probe(prefix "${major}" "" ${same_major_other_minor} "")
if(minor GREATER 0)
  math(EXPR previous_minor "${minor} - 1")
  probe(prefix "${major}.${previous_minor}" "" ${same_major_other_minor} "")
endif()
probe("build tree" "${major}.${next_minor}" "" FALSE "")

# Components: an unknown one is named; mqtt is there exactly when it was
# built, installed and in the build tree alike.
foreach(where IN ITEMS prefix "build tree")
  probe("${where}" "${major_minor}" "nosuch" FALSE "no component nosuch")
  probe("${where}" "${major_minor}" "mqtt,nosuch" FALSE "no component nosuch")
  if(MQTT)
    probe("${where}" "${major_minor}" "mqtt" TRUE "")
  else()
    probe("${where}" "${major_minor}" "mqtt" FALSE "no component mqtt")
  endif()
endforeach()

# pkg-config: the flags it gives must compile, link and run a program, from
# the prefix and from a copy of the prefix somewhere else (the first prefix
# removed, so nothing can still point into it).
file(GLOB_RECURSE pc_files ${prefix}/*/gnssrec.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
  message(FATAL_ERROR "expected one installed gnssrec.pc, found: ${pc_files}")
endif()
file(RELATIVE_PATH pc_dir ${prefix} ${pc_files})
get_filename_component(pc_dir ${pc_dir} DIRECTORY)
file(GLOB mqtt_pc ${prefix}/${pc_dir}/gnssrec-mqtt.pc)
if(MQTT AND NOT mqtt_pc)
  message(FATAL_ERROR "the MQTT component was built, but no gnssrec-mqtt.pc was installed")
elseif(NOT MQTT AND mqtt_pc)
  message(FATAL_ERROR "gnssrec-mqtt.pc was installed without the MQTT component")
endif()
# pkg-config looks nowhere but under the prefix, and for gnssrec-mqtt in the
# one folder of the system's libmosquitto.pc.
set(system_pc_dir "")
if(MQTT)
  run("pkg-config --variable=pcfiledir libmosquitto" pkg-config --variable=pcfiledir libmosquitto)
  string(STRIP "${run_output}" system_pc_dir)
endif()
# pkgconfig_consumer(ROOT PACKAGE PROGRAM): builds and runs PROGRAM with the
# flags the PACKAGE.pc under ROOT gives. A static library's private
# requirements (libmosquitto) come with --static, as pkg-config intends.
function(pkgconfig_consumer root package program)
  set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${root}/${pc_dir} PKG_CONFIG_LIBDIR=${system_pc_dir})
  set(static "")
  if(NOT SHARED)
    set(static --static)
  endif()
  run("pkg-config --cflags --libs ${package}" ${env} pkg-config ${static} --cflags --libs ${package})
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("pkg-config --variable=libdir" ${env} pkg-config --variable=libdir ${package})
  string(STRIP "${run_output}" libdir)
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-[IL](.*)")
      if(NOT IS_DIRECTORY "${CMAKE_MATCH_1}")
        message(FATAL_ERROR "pkg-config under ${root} gives ${flag}, which is no folder")
      endif()
    endif()
  endforeach()
  run("compiling with the ${package} pkg-config flags" ${CXX} -std=c++17 ${program} ${flags}
      -Wl,-rpath,${libdir} -o ${WORK_DIR}/pkg-config-consumer)
  run("the ${package} pkg-config program" ${WORK_DIR}/pkg-config-consumer)
  if(SHARED)
    # It must have loaded the library under ROOT.
    run("ldd" ldd ${WORK_DIR}/pkg-config-consumer)
    string(FIND "${run_output}" "${root}/" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the pkg-config program does not load the library under ${root}:\n${run_output}")
    endif()
  endif()
endfunction()
set(pc_packages gnssrec ${GNSSREC_SOURCE_DIR}/tests/install/main.cpp)
if(MQTT)
  list(APPEND pc_packages gnssrec-mqtt ${GNSSREC_SOURCE_DIR}/tests/install/mqtt/main.cpp)
  # libmosquitto is the component's own business: private, not passed on
  # to a consumer that links a shared gnssrec-mqtt.
  set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${pc_dir} PKG_CONFIG_LIBDIR=${system_pc_dir})
  run("pkg-config --print-requires" ${env} pkg-config --print-requires gnssrec-mqtt)
  set(requires "${run_output}")
  run("pkg-config --print-requires-private" ${env} pkg-config --print-requires-private gnssrec-mqtt)
  if(NOT requires MATCHES "^gnssrec = ${VERSION}\n$" OR NOT run_output MATCHES "^libmosquitto\n$")
    message(FATAL_ERROR "gnssrec-mqtt.pc requires '${requires}' and privately '${run_output}'")
  endif()
endif()
foreach(root IN ITEMS ${prefix} ${WORK_DIR}/moved)
  if(root STREQUAL "${WORK_DIR}/moved")
    file(RENAME ${prefix} ${WORK_DIR}/moved)
  endif()
  set(packages ${pc_packages})
  while(packages)
    list(POP_FRONT packages package program)
    pkgconfig_consumer(${root} ${package} ${program})
  endwhile()
endforeach()
file(RENAME ${WORK_DIR}/moved ${prefix})

# The shared library's file name and SONAME: major.minor while 0.x.
if(SHARED)
  if(major EQUAL 0)
    set(soversion ${major_minor})
  else()
    set(soversion ${major})
  endif()
  set(libraries gnssrec)
  if(MQTT)
    list(APPEND libraries gnssrec_mqtt)
  endif()
  foreach(library IN LISTS libraries)
    file(GLOB so ${prefix}/${pc_dir}/../lib${library}.so)
    if(NOT so)
      message(FATAL_ERROR "no lib${library}.so installed beside ${pc_dir}")
    endif()
    run("readelf -d lib${library}.so" readelf -d ${so})
    if(NOT run_output MATCHES "Library soname: \\[lib${library}\\.so\\.${soversion}\\]")
      message(FATAL_ERROR "lib${library}.so, version ${VERSION}: want SONAME lib${library}.so.${soversion}:\n${run_output}")
    endif()
    if(NOT EXISTS ${prefix}/${pc_dir}/../lib${library}.so.${soversion})
      message(FATAL_ERROR "no link lib${library}.so.${soversion} installed")
    endif()
  endforeach()
endif()

# Every installed header alone under a consumer's strict warnings, and every
# exported class linked: with the build's compiler and with the other one
# (g++ and clang++), since each warns about things the other does not.
foreach(compiler IN ITEMS ${CXX} ${OTHER_CXX})
  get_filename_component(compiler_name ${compiler} NAME)
  consumer(headers-${compiler_name} ${GNSSREC_SOURCE_DIR}/tests/consumers/headers
           -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${compiler})
  run("the every-class program (${compiler_name})" ${WORK_DIR}/headers-${compiler_name}/every_class)
endforeach()

# The MQTT component, when it was built: find_package(... COMPONENTS mqtt),
# installed and from the build tree.
if(MQTT)
  consumer(find-mqtt ${GNSSREC_SOURCE_DIR}/tests/install/mqtt -DCMAKE_PREFIX_PATH=${prefix}
           -DWANT_VERSION=${major_minor})
  run("the gnssrec::mqtt program" ${WORK_DIR}/find-mqtt/consumer)
  message(STATUS "mqtt: ${run_output}")
  consumer(find-mqtt-build-tree ${GNSSREC_SOURCE_DIR}/tests/install/mqtt
           -Dgnssrec_DIR=${GNSSREC_BUILD_DIR} -DWANT_VERSION=${major_minor})
  run("the gnssrec::mqtt program (build tree)" ${WORK_DIR}/find-mqtt-build-tree/consumer)
endif()
