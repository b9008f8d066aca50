# Makes the build's package with CPack into a fresh directory and checks what it holds: the
# .deb's version, dependencies, settings file and contents (dpkg-deb) and lintian's verdict
# on it and its debug symbols, or the Windows .zip's files.
# Run by ctest as cmake -P with BUILD_DIR, WORK_ROOT, GENERATOR (DEB or ZIP), VERSION and, for
# a .deb, its ARCHITECTURE, LINTIAN (the program) and DEBUG_SYMBOLS (1 when the build has
# debug information for a debug symbol package).
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/test_helpers.cmake)

function(expect_lines text)
  foreach(pattern ${ARGN})
    if(NOT text MATCHES "${pattern}")
      message(FATAL_ERROR "No match for \"${pattern}\" in:\n${text}")
    endif()
  endforeach()
endfunction()

make_fresh_directory(work package)
run(${CMAKE_CPACK_COMMAND} -G ${GENERATOR} -B ${work} --config ${BUILD_DIR}/CPackConfig.cmake)
file(GLOB packages ${work}/*.deb ${work}/*.zip)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "CPack made ${count} packages: ${packages}")
endif()

if(GENERATOR STREQUAL "DEB")
  run(dpkg-deb -I ${packages})
  expect_lines("${output}"
    "\n Package: dorvane\n"
    "\n Version: ${VERSION}-[0-9]+\n"
    "\n Architecture: ${ARCHITECTURE}\n"
    "\n Depends: [^\n]*libarchive13"
    "\n Depends: [^\n]*libssl3"
    "\n Depends: [^\n]*p7zip-full"
    " conffiles")
  run(dpkg-deb -c ${packages})
  expect_lines("${output}"
    " \\./etc/dorvane/dorvane\\.conf\n"
    " \\./usr/include/dorvane/hostapi\\.h\n"
    "\n-rw-r--r-- [^\n]* \\./usr/lib/[^/ ]+/dorvane/libdorvane\\.so\n"
    " \\./usr/lib/[^/ ]+/dorvane/dorvane\\.conf -> /etc/dorvane/dorvane\\.conf\n"
    " \\./usr/bin/dorvane\n"
    " \\./usr/lib/[^/ ]+/cmake/Dorvane/DorvaneConfig\\.cmake\n"
    " \\./usr/lib/[^/ ]+/pkgconfig/dorvane\\.pc\n"
    " \\./usr/share/man/man1/dorvane\\.1\\.gz\n"
    " \\./usr/share/doc/dorvane/copyright\n"
    " \\./usr/share/doc/dorvane/changelog\\.Debian\\.gz\n")
  run(dpkg-deb -e ${packages} ${work}/control)
  file(READ ${work}/control/conffiles conffiles)
  expect_lines("${conffiles}" "^/etc/dorvane/dorvane\\.conf\n$")

  # The stripped symbols are in the debug package, by build id.
  file(GLOB debug_packages ${work}/*.ddeb)
  if(DEBUG_SYMBOLS)
    if(NOT debug_packages)
      message(FATAL_ERROR "CPack made no debug symbol package beside ${packages}")
    endif()
    run(dpkg-deb -c ${debug_packages})
    expect_lines("${output}" " \\./usr/lib/debug/\\.build-id/[0-9a-f]+/[0-9a-f]+\\.debug\n")
  endif()

  # Errors and warnings fail; the overrides the package ships say why each waived tag is.
  if(NOT EXISTS "${LINTIAN}")
    message(FATAL_ERROR "lintian is not installed (scripts/deps.sh test installs it)")
  endif()
  run(${LINTIAN} --fail-on error,warning ${packages} ${debug_packages})
  message(STATUS "lintian:\n${output}")
else()
  run(${CMAKE_COMMAND} -E tar tf ${packages})
  expect_lines("${output}" "/bin/dorvane\\.dll\n" "/bin/dorvane\\.conf\n" "/bin/dorvane\\.exe\n"
    "/include/dorvane/hostapi\\.h\n" "/LICENSE\\.txt\n")
  # The engine travels with its licence and its notice or not at all.
  if(output MATCHES "/bin/7z\\.dll\n" AND NOT (output MATCHES "/bin/7z-License\\.txt\n" AND
                                              output MATCHES "/bin/THIRD-PARTY-NOTICES\\.txt\n"))
    message(FATAL_ERROR "The package holds 7z.dll without its licence or notice:\n${output}")
  endif()
endif()
file(REMOVE_RECURSE ${work})
