# Installation for host authors and the packages made from it (CPack: .deb on POSIX, .zip on
# Windows). The installed tree holds the contract header, the library with its settings file
# beside it (where the library looks for it), the command-line host, a CMake package
# (find_package(Dorvane) gives Dorvane::dorvane) and dorvane.pc for pkg-config.
include(CMakePackageConfigHelpers)

set(DORVANE_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Dorvane)
if(WIN32)
  set(DORVANE_LIBRARY_DIR ${CMAKE_INSTALL_BINDIR})
else()
  set(DORVANE_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR})
endif()

# Hosts load the library at run time; one that links it instead gets the header with it.
target_include_directories(dorvane INTERFACE $<BUILD_INTERFACE:${DORVANE_INCLUDE}>
                                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS dorvane EXPORT DorvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES config/dorvane.conf DESTINATION ${DORVANE_LIBRARY_DIR})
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
if(WIN32)
  set(DORVANE_LIBRARY_FILE_NAME dorvane${CMAKE_SHARED_LIBRARY_SUFFIX})
endif()
configure_file(cmake/dorvane.pc.in ${CMAKE_CURRENT_BINARY_DIR}/dorvane.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dorvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(WIN32)
  # The 32-bit engine goes beside the library when it is in the build directory (the Windows
  # test script fetches it there), and only with its licence, which its terms require.
  set(DORVANE_ENGINE_DLL ${CMAKE_BINARY_DIR}/7z.dll)
  set(DORVANE_ENGINE_LICENSE ${CMAKE_BINARY_DIR}/7z-License.txt)
  install(CODE "
    if(EXISTS \"${DORVANE_ENGINE_DLL}\" AND EXISTS \"${DORVANE_ENGINE_LICENSE}\")
      file(INSTALL \"${DORVANE_ENGINE_DLL}\" \"${DORVANE_ENGINE_LICENSE}\"
           DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    elseif(EXISTS \"${DORVANE_ENGINE_DLL}\")
      message(STATUS \"Leaving out 7z.dll: its licence ${DORVANE_ENGINE_LICENSE} is missing\")
    else()
      message(STATUS \"Leaving out 7z.dll: there is none in ${CMAKE_BINARY_DIR}\")
    endif()")
endif()

set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VENDOR "Dorvane developers")
set(CPACK_PACKAGE_CONTACT "Dorvane developers <dorvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "File utilities add-in library for scripting hosts")
set(CPACK_PACKAGE_DESCRIPTION
  "A native add-in library that scripting hosts load to extract nested archives, pack 7z and\n\
zip archives, encrypt files, digest them with MD5, read executables' version resources and\n\
make GUIDs; with its C host header, CMake and pkg-config files and a command-line host.")
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  endif()
  # The linked libraries (libarchive13, libssl3, the C and C++ run-times) come from
  # dpkg-shlibdeps; the archive engine is loaded by name at run time, so it is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "p7zip-full")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "p7zip-rar")
  # The settings file holds the default cipher key: an upgrade must keep a key the user set,
  # or files encrypted with it could no longer be decrypted.
  set(DORVANE_CONFFILES ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles)
  file(WRITE ${DORVANE_CONFFILES}
       "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/dorvane.conf\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${DORVANE_CONFFILES})
endif()
include(CPack)
