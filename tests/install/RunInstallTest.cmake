# Installs the built library into a scratch prefix and uses it from outside
# every way a host can:
#   - find_package() of the installed package, and of the build tree itself;
#   - pkg-config, from the prefix and from a copy of it moved elsewhere;
#   - every installed header on its own, and a program that calls into every
#     exported class (../consumers/headers).
# Arguments: GNSSREC_BUILD_DIR, GNSSREC_SOURCE_DIR, WORK_DIR, GENERATOR,
# CXX (the compiler of the build), SHARED (ON for a shared library).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

include(${CMAKE_CURRENT_LIST_DIR}/../support/Run.cmake)

# consumer(NAME SOURCE_DIR CMAKE_ARGS...): configures, builds an outside project.
function(consumer name source)
  run("configuring ${name}" ${CMAKE_COMMAND} -S ${source} -B ${WORK_DIR}/${name} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX} ${ARGN})
  run("building ${name}" ${CMAKE_COMMAND} --build ${WORK_DIR}/${name})
endfunction()

run("installing" ${CMAKE_COMMAND} --install ${GNSSREC_BUILD_DIR} --prefix ${prefix})

# find_package, installed and from the build tree.
consumer(find-installed ${GNSSREC_SOURCE_DIR}/tests/install -DCMAKE_PREFIX_PATH=${prefix})
run("the find_package program (installed)" ${WORK_DIR}/find-installed/consumer)
message(STATUS "installed: ${run_output}")
# gnssrec_DIR names the one folder find_package may take the package from.
consumer(find-build-tree ${GNSSREC_SOURCE_DIR}/tests/install -Dgnssrec_DIR=${GNSSREC_BUILD_DIR})
run("the find_package program (build tree)" ${WORK_DIR}/find-build-tree/consumer)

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
# pkgconfig_consumer(ROOT): builds and runs main.cpp with the flags the
# gnssrec.pc under ROOT gives.
function(pkgconfig_consumer root)
  set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${root}/${pc_dir} PKG_CONFIG_LIBDIR=)
  run("pkg-config --cflags --libs gnssrec" ${env} pkg-config --cflags --libs gnssrec)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("pkg-config --variable=libdir" ${env} pkg-config --variable=libdir gnssrec)
  string(STRIP "${run_output}" libdir)
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-[IL](.*)")
      if(NOT IS_DIRECTORY "${CMAKE_MATCH_1}")
        message(FATAL_ERROR "pkg-config under ${root} gives ${flag}, which is no folder")
      endif()
    endif()
  endforeach()
  run("compiling with the pkg-config flags" ${CXX} -std=c++17
      ${GNSSREC_SOURCE_DIR}/tests/install/main.cpp ${flags} -Wl,-rpath,${libdir}
      -o ${WORK_DIR}/pkg-config-consumer)
  run("the pkg-config program" ${WORK_DIR}/pkg-config-consumer)
  if(SHARED)
    # It must have loaded the library under ROOT.
    run("ldd" ldd ${WORK_DIR}/pkg-config-consumer)
    string(FIND "${run_output}" "${root}/" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the pkg-config program does not load the library under ${root}:\n${run_output}")
    endif()
  endif()
endfunction()
pkgconfig_consumer(${prefix})
file(RENAME ${prefix} ${WORK_DIR}/moved)
pkgconfig_consumer(${WORK_DIR}/moved)
file(RENAME ${WORK_DIR}/moved ${prefix})

# Every header alone; every exported class linked.
consumer(headers ${GNSSREC_SOURCE_DIR}/tests/consumers/headers -DCMAKE_PREFIX_PATH=${prefix})
run("the every-class program" ${WORK_DIR}/headers/every_class)

# The MQTT component, when it was built: find_package(... COMPONENTS mqtt).
if(MQTT)
  consumer(find-mqtt ${GNSSREC_SOURCE_DIR}/tests/install/mqtt -DCMAKE_PREFIX_PATH=${prefix})
  run("the gnssrec::mqtt program" ${WORK_DIR}/find-mqtt/consumer)
  message(STATUS "mqtt: ${run_output}")
endif()
