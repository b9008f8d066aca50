# Installs the build into a fresh prefix, builds a C host against the installed tree through
# the CMake package and through pkg-config, and runs each host and the installed command-line
# host. Run by ctest as cmake -P with:
#   BUILD_DIR, HOST_SOURCE_DIR, WORK_ROOT, C_COMPILER, C_FLAGS (a list), TOOLCHAIN_FILE,
#   PKG_CONFIG, DL_LIBS, LIBRARY_DIR (the library's directory in the tree), VERSION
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
get_filename_component(libdir ${LIBRARY_DIR} DIRECTORY)
foreach(file include/dorvane/hostapi.h ${LIBRARY_DIR}/libdorvane.so etc/dorvane/dorvane.conf
             bin/dorvane share/man/man1/dorvane.1.gz share/doc/dorvane/copyright
             ${libdir}/cmake/Dorvane/DorvaneConfig.cmake
             ${libdir}/cmake/Dorvane/DorvaneConfigVersion.cmake ${libdir}/pkgconfig/dorvane.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "The installed tree lacks ${file}")
  endif()
endforeach()
# The library finds its settings beside itself, through a link that stays inside the tree.
file(READ_SYMLINK ${prefix}/${LIBRARY_DIR}/dorvane.conf link)
if(IS_ABSOLUTE "${link}")
  message(FATAL_ERROR "The settings link beside the library leads out of the tree: ${link}")
endif()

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
set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/${libdir}/pkgconfig ${PKG_CONFIG})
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
set(host ${CMAKE_COMMAND} -E env --unset=DORVANE_CIPHER_KEY ${prefix}/bin/dorvane)
run(${host} --version)
if(NOT output STREQUAL "dorvane ${VERSION}\n")
  message(FATAL_ERROR "The installed host's version reads \"${output}\", not ${VERSION}")
endif()
run(${host} get PropertyInt)
if(NOT output STREQUAL "-1\n")
  message(FATAL_ERROR "The installed host read PropertyInt as \"${output}\"")
endif()

# encrypted(variable): the text "installed" as the installed host encrypts it with the default
# key, checked to decrypt back.
function(encrypted variable)
  file(WRITE ${work}/plain.txt "installed")
  run(${host} FLCript ${work}/plain.txt ${work}/secret.bin)
  run(${host} FLDeCript ${work}/secret.bin ${work}/again.txt)
  file(READ ${work}/secret.bin secret)
  file(READ ${work}/again.txt again)
  if(secret STREQUAL "installed" OR NOT again STREQUAL "installed")
    message(FATAL_ERROR "The installed host's cipher gave \"${secret}\" and back \"${again}\"")
  endif()
  set(${variable} "${secret}" PARENT_SCOPE)
endfunction()
encrypted(with_shipped_key)

# Installing again keeps a settings file the user changed: files encrypted with its key must
# still decrypt.
file(WRITE ${prefix}/etc/dorvane/dorvane.conf "cipher_key = 0123456789AB\n")
encrypted(with_own_key)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(READ ${prefix}/etc/dorvane/dorvane.conf settings)
encrypted(after_reinstall)
if(NOT settings STREQUAL "cipher_key = 0123456789AB\n" OR with_own_key STREQUAL with_shipped_key
   OR NOT after_reinstall STREQUAL with_own_key)
  message(FATAL_ERROR "Installing again replaced the user's settings file: \"${settings}\"")
endif()

file(REMOVE_RECURSE ${work})
