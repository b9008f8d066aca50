# Installs the build into a fresh prefix, builds a C host against the installed tree through
# the CMake package and through pkg-config, and runs each host and the installed command-line
# host. Run by ctest as cmake -P with:
#   BUILD_DIR, HOST_SOURCE_DIR, WORK_ROOT, C_COMPILER, C_FLAGS (a list), TOOLCHAIN_FILE,
#   PKG_CONFIG, DL_LIBS
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/test_helpers.cmake)

function(expect_probe_answer program)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program})
  if(NOT output STREQUAL "TFilesClass\n")
    message(FATAL_ERROR "${program} printed \"${output}\", not the class name TFilesClass")
  endif()
endfunction()

make_fresh_directory(work install)
set(prefix ${work}/prefix)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/dorvane/hostapi.h lib/libdorvane.so lib/dorvane.conf bin/dorvane
             lib/cmake/Dorvane/DorvaneConfig.cmake lib/cmake/Dorvane/DorvaneConfigVersion.cmake
             lib/pkgconfig/dorvane.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "The installed tree lacks ${file}")
  endif()
endforeach()

# Through the CMake package.
set(configure_args -S ${HOST_SOURCE_DIR} -B ${work}/cmake-host -DCMAKE_PREFIX_PATH=${prefix}
                   "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_C_FLAGS=${C_FLAGS}"
                   "-DCMAKE_EXE_LINKER_FLAGS=${C_FLAGS}")
if(TOOLCHAIN_FILE)
  list(APPEND configure_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
run(${CMAKE_COMMAND} ${configure_args})
run(${CMAKE_COMMAND} --build ${work}/cmake-host)
expect_probe_answer(${work}/cmake-host/probe)

# Through pkg-config, with the installed tree as the only place it searches.
set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig ${PKG_CONFIG})
run(${pkg_config} --cflags --libs dorvane)
separate_arguments(flags UNIX_COMMAND "${output}")
run(${pkg_config} --variable=library dorvane)
string(STRIP "${output}" library)
run(${pkg_config} --variable=libdir dorvane)
string(STRIP "${output}" libdir)
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
run(${C_COMPILER} ${c_flags} -std=c99 -pedantic-errors -Wall -Wextra
    "-DDORVANE_LIBRARY=\"${library}\"" ${HOST_SOURCE_DIR}/probe.c ${flags} ${DL_LIBS}
    -Wl,-rpath,${libdir} -o ${work}/pkg-config-probe)
expect_probe_answer(${work}/pkg-config-probe)

# The installed command-line host finds the installed library, and the library its settings
# file: the default cipher key comes from dorvane.conf alone.
file(WRITE ${work}/plain.txt "installed")
set(host ${CMAKE_COMMAND} -E env --unset=DORVANE_CIPHER_KEY ${prefix}/bin/dorvane)
run(${host} get PropertyInt)
if(NOT output STREQUAL "-1\n")
  message(FATAL_ERROR "The installed host read PropertyInt as \"${output}\"")
endif()
run(${host} FLCript ${work}/plain.txt ${work}/secret.bin)
run(${host} FLDeCript ${work}/secret.bin ${work}/again.txt)
file(READ ${work}/secret.bin secret)
file(READ ${work}/again.txt again)
if(secret STREQUAL "installed" OR NOT again STREQUAL "installed")
  message(FATAL_ERROR "The installed host's cipher gave \"${secret}\" and back \"${again}\"")
endif()

file(REMOVE_RECURSE ${work})
