# Installation for host authors and the packages made from it (CPack: .deb on POSIX, .zip on
# Windows). The installed tree holds the contract header, the library with its settings file
# (or on POSIX a link to it) beside it, where the library looks for it, the command-line host
# with its manual page, a CMake package (find_package(Dorvane) gives Dorvane::dorvane),
# dorvane.pc for pkg-config, and the licence and changelogs.
include(CMakePackageConfigHelpers)

set(DORVANE_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Dorvane)
set(DORVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/dorvane)
set(DORVANE_PACKAGING ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(DORVANE_MAINTAINER "Dorvane developers <dorvane@example.org>")
# The Debian revision of the package of this version: 1, raised when only the packaging changes.
set(DORVANE_DEBIAN_RELEASE 1)

# dorvane_gzip_file(source name): source compressed as Debian installs documentation (gzip -9,
# no name or time stored, so the same source gives the same bytes), built with the project;
# the compressed file's path is left in DORVANE_GZIP_<name>.
function(dorvane_gzip_file source name)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/gzip/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  add_custom_target(dorvane_gzip_${name} ALL DEPENDS ${copy}.gz)
  set(DORVANE_GZIP_${name} ${copy}.gz PARENT_SCOPE)
endfunction()

# Hosts load the library at run time; one that links it instead gets the header with it.
target_include_directories(dorvane INTERFACE $<BUILD_INTERFACE:${DORVANE_INCLUDE}>
                                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# A shared object that is loaded, not run, is installed without execute permission.
install(TARGETS dorvane EXPORT DorvaneTargets
  LIBRARY DESTINATION ${DORVANE_LIBRARY_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(WIN32)
  install(FILES config/dorvane.conf DESTINATION ${DORVANE_LIBRARY_DIR})
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES CHANGELOG.md DESTINATION .)
else()
  # The settings file goes where the system keeps settings (/etc/dorvane for a tree in /usr,
  # <prefix>/etc/dorvane otherwise), with a link beside the library, where it looks.
  install(CODE "set(DORVANE_SETTINGS_SOURCE \"${CMAKE_CURRENT_SOURCE_DIR}/config/dorvane.conf\")
    set(DORVANE_LIBRARY_DIR \"${DORVANE_LIBRARY_DIR}\")")
  install(SCRIPT cmake/install_settings.cmake)
  configure_file(${DORVANE_PACKAGING}/dorvane.1.in dorvane.1 @ONLY)
  dorvane_gzip_file(${CMAKE_CURRENT_BINARY_DIR}/dorvane.1 man)
  configure_file(${DORVANE_PACKAGING}/debian/changelog.in debian/changelog @ONLY)
  dorvane_gzip_file(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog changelog_debian)
  dorvane_gzip_file(${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md changelog)
  install(FILES ${DORVANE_GZIP_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME dorvane.1.gz)
  install(FILES ${DORVANE_PACKAGING}/debian/copyright DESTINATION ${DORVANE_DOC_DIR})
  install(FILES ${DORVANE_GZIP_changelog_debian} DESTINATION ${DORVANE_DOC_DIR}
          RENAME changelog.Debian.gz)
  install(FILES ${DORVANE_GZIP_changelog} DESTINATION ${DORVANE_DOC_DIR} RENAME changelog.gz)
  install(FILES ${DORVANE_PACKAGING}/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME dorvane)
endif()
install(FILES include/dorvane/hostapi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dorvane)
install(TARGETS dorvane_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT DorvaneTargets NAMESPACE Dorvane:: DESTINATION ${DORVANE_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/DorvaneConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/DorvaneConfig.cmake INSTALL_DESTINATION ${DORVANE_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/DorvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/DorvaneConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/DorvaneConfigVersion.cmake
        DESTINATION ${DORVANE_CMAKE_PACKAGE_DIR})

# dorvane.pc finds the prefix from its own place, so the tree may be moved or packaged.
file(RELATIVE_PATH DORVANE_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" DORVANE_PC_TO_PREFIX "${DORVANE_PC_TO_PREFIX}")
set(DORVANE_LIBRARY_FILE_NAME
    ${CMAKE_SHARED_LIBRARY_PREFIX}dorvane${CMAKE_SHARED_LIBRARY_SUFFIX})
# What a host links: the library itself on POSIX, its import library on Windows.
set(DORVANE_LINK_DIR ${DORVANE_LIBRARY_DIR})
if(WIN32)
  set(DORVANE_LIBRARY_FILE_NAME dorvane${CMAKE_SHARED_LIBRARY_SUFFIX})
  set(DORVANE_LINK_DIR ${CMAKE_INSTALL_LIBDIR})
endif()
configure_file(cmake/dorvane.pc.in ${CMAKE_CURRENT_BINARY_DIR}/dorvane.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dorvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(WIN32)
  # The 32-bit engine goes beside the library when it is in the build directory (the Windows
  # test script fetches it there), and only with its licence, which its terms require, and the
  # notice that tells what it is, whose it is and where its source is.
  set(DORVANE_ENGINE_DLL ${CMAKE_BINARY_DIR}/7z.dll)
  set(DORVANE_ENGINE_LICENSE ${CMAKE_BINARY_DIR}/7z-License.txt)
  set(DORVANE_ENGINE_NOTICE ${DORVANE_PACKAGING}/windows/THIRD-PARTY-NOTICES.txt)
  install(CODE "
    if(EXISTS \"${DORVANE_ENGINE_DLL}\" AND EXISTS \"${DORVANE_ENGINE_LICENSE}\")
      file(INSTALL \"${DORVANE_ENGINE_DLL}\" \"${DORVANE_ENGINE_LICENSE}\"
           \"${DORVANE_ENGINE_NOTICE}\"
           DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    elseif(EXISTS \"${DORVANE_ENGINE_DLL}\")
      message(STATUS \"Leaving out 7z.dll: its licence ${DORVANE_ENGINE_LICENSE} is missing\")
    else()
      message(STATUS \"Leaving out 7z.dll: there is none in ${CMAKE_BINARY_DIR}\")
    endif()")
endif()

set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VENDOR "Dorvane developers")
set(CPACK_PACKAGE_CONTACT ${DORVANE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file utilities add-in library for scripting hosts")
set(CPACK_PACKAGE_DESCRIPTION
  "A native add-in library that scripting hosts load to extract nested archives,\n\
pack 7z and zip archives, encrypt files, digest them with MD5, read the version\n\
resources of executables and make GUIDs. The package holds the library, its C\n\
host header, CMake and pkg-config files and the command-line host dorvane.")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_STRIP_FILES ON)
else()
  set(CPACK_GENERATOR DEB)
  # Installed as into /usr itself (DESTDIR), so that the settings file lands in /etc.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${DORVANE_DEBIAN_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  endif()
  # The binaries are stripped; a build with debug information keeps it in a dorvane-dbgsym
  # package (.ddeb), found by each binary's build id.
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
    set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)  # which strips what it takes the symbols from
    set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/dbgsym_package.cmake)
  else()
    set(CPACK_STRIP_FILES ON)
  endif()
  # The linked libraries (libarchive13, libssl3, the C and C++ run-times) come from
  # dpkg-shlibdeps; the archive engine is loaded by name at run time, so it is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "p7zip-full")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "p7zip-rar")
  # The settings file holds the default cipher key: an upgrade must keep a key the user set,
  # or files encrypted with it could no longer be decrypted.
  set(DORVANE_CONFFILES ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles)
  file(WRITE ${DORVANE_CONFFILES} "/etc/dorvane/dorvane.conf\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${DORVANE_CONFFILES})
endif()
include(CPack)
