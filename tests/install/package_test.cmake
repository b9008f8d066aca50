# Makes the build's package with CPack into a fresh directory and checks what it holds: the
# .deb's dependencies, settings file and contents (dpkg-deb), or the Windows .zip's files.
# Run by ctest as cmake -P with BUILD_DIR, WORK_ROOT, GENERATOR (DEB or ZIP) and, for a .deb,
# its ARCHITECTURE.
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
    "\n Architecture: ${ARCHITECTURE}\n"
    "\n Depends: [^\n]*libarchive13"
    "\n Depends: [^\n]*libssl3"
    "\n Depends: [^\n]*p7zip-full"
    " conffiles")
  run(dpkg-deb -c ${packages})
  expect_lines("${output}"
    " \\./usr/include/dorvane/hostapi\\.h\n"
    " \\./usr/lib[^ ]*/libdorvane\\.so\n"
    " \\./usr/lib[^ ]*/dorvane\\.conf\n"
    " \\./usr/bin/dorvane\n"
    " \\./usr/lib[^ ]*/cmake/Dorvane/DorvaneConfig\\.cmake\n"
    " \\./usr/lib[^ ]*/pkgconfig/dorvane\\.pc\n")
  run(dpkg-deb -e ${packages} ${work}/control)
  file(READ ${work}/control/conffiles conffiles)
  expect_lines("${conffiles}" "^/usr/lib[^\n]*/dorvane\\.conf\n$")
else()
  run(${CMAKE_COMMAND} -E tar tf ${packages})
  expect_lines("${output}" "/bin/dorvane\\.dll\n" "/bin/dorvane\\.conf\n" "/bin/dorvane\\.exe\n"
    "/include/dorvane/hostapi\\.h\n")
  # The engine travels with its licence or not at all.
  if(output MATCHES "/bin/7z\\.dll\n" AND NOT output MATCHES "/bin/7z-License\\.txt\n")
    message(FATAL_ERROR "The package holds 7z.dll without its licence:\n${output}")
  endif()
endif()
file(REMOVE_RECURSE ${work})
