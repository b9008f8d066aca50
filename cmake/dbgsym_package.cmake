# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS): puts the dorvane-dbgsym
# package into the shape Debian's own debug-symbol packages have. CPack lists its files in
# md5sums by their staging paths and gives them no documentation; here the sums are made of
# the paths in the package, the .debug files lose the execute bits (they are not run), and
# the documentation directory is a link to that of the package the symbols belong to, whose
# exact version the debug package depends on.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(root ${package}.unpacked)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb -R ${package} ${root} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot unpack ${package} (dpkg-deb: ${status})")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
  set(sums "")
  foreach(file IN LISTS files)
    file(MD5 ${root}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
    file(CHMOD ${root}/${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${sums}")
  file(MAKE_DIRECTORY ${root}/usr/share/doc)
  file(CREATE_LINK ${CPACK_PACKAGE_NAME} ${root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym
       SYMBOLIC)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${root} ${package}
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot rebuild ${package} (dpkg-deb: ${status})")
  endif()
  file(REMOVE_RECURSE ${root})
endforeach()
