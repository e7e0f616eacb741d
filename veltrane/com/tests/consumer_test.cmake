# Installs the veltrane component into a prefix inside the build tree, builds a C and a
# C++ client against the installed header only, and runs them and the installed program
# with a private registry store; then builds a C host linked against the installed library
# both ways a host finds it (pkg-config, and find_package(veltrane CONFIG)) and runs it.
foreach(v BUILD_DIR WORK_DIR SOURCE_DIR C_COMPILER CXX_COMPILER LIBDIR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "consumer test: ${v} not set")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(registry ${WORK_DIR}/registry)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${out}${err}")
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}")
  endif()
endfunction()

set(config_arg)
if(CONFIG)
  set(config_arg --config ${CONFIG})
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component veltrane --prefix ${prefix} ${config_arg})

foreach(f include/veltrane/veltrane.h include/veltrane/client.h include/veltrane/TReactionConditions.h
          include/veltrane/TDuplexRecord.h
          ${LIBDIR}/libveltrane.so ${LIBDIR}/mfold/stack.dgd bin/veltrane
          ${LIBDIR}/pkgconfig/veltrane.pc ${LIBDIR}/cmake/veltrane/veltraneConfig.cmake
          ${LIBDIR}/cmake/veltrane/veltraneConfigVersion.cmake share/man/man1/veltrane.1)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

separate_arguments(extra UNIX_COMMAND "${EXTRA_FLAGS}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${extra} -I${prefix}/include
    ${SOURCE_DIR}/consumer.c -o ${WORK_DIR}/consumer_c -ldl)
run(${CXX_COMPILER} -std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Werror ${extra} -I${prefix}/include
    ${SOURCE_DIR}/consumer.cpp -o ${WORK_DIR}/consumer_cxx -ldl)

set(env ${CMAKE_COMMAND} -E env VELTRANE_REGISTRY=${registry})
run(${env} ${WORK_DIR}/consumer_cxx ${prefix}/${LIBDIR}/libveltrane.so)
run(${env} ${WORK_DIR}/consumer_c ${prefix}/${LIBDIR}/libveltrane.so)

# The installed program finds the library installed beside it.
file(REMOVE ${registry})
run(${env} ${prefix}/bin/veltrane register)
execute_process(COMMAND ${env} ${prefix}/bin/veltrane tm acgtacgtacgt acgtacgtacgt
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "valid\t1")
  message(FATAL_ERROR "installed program failed (${rc}):\n${out}")
endif()
file(STRINGS ${registry} rows REGEX "InprocServer32")
if(NOT rows MATCHES "${prefix}/${LIBDIR}/libveltrane.so")
  message(FATAL_ERROR "registered path is not the installed library: ${rows}")
endif()
run(${env} ${prefix}/bin/veltrane unregister)

# A host linked against the library, found through pkg-config ...
find_program(PKG_CONFIG NAMES pkgconf pkg-config REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
                        ${PKG_CONFIG} --cflags --libs veltrane
                RESULT_VARIABLE rc OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT pc_flags MATCHES "-lveltrane")
  message(FATAL_ERROR "pkg-config does not know veltrane (${rc}): ${pc_flags}")
endif()
separate_arguments(pc_list UNIX_COMMAND "${pc_flags}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${extra}
    ${SOURCE_DIR}/linked/linked.c ${pc_list} -Wl,-rpath,${prefix}/${LIBDIR}
    -o ${WORK_DIR}/linked_pkgconfig)
file(REMOVE ${registry})
run(${env} ${WORK_DIR}/linked_pkgconfig)

# ... and through the CMake package.
set(generator_arg)
if(GENERATOR)
  set(generator_arg -G ${GENERATOR})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/linked -B ${WORK_DIR}/linked_cmake ${generator_arg}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/linked_cmake)
file(REMOVE ${registry})
run(${env} ${WORK_DIR}/linked_cmake/linked)
