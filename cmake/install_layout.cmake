# Where an installation puts things. Hosts load the library by path, as a plugin, so on POSIX
# it goes into a directory of its own under the (multiarch) library directory,
# lib/<triplet>/dorvane/, without a versioned name: a private directory is what Debian asks of
# shared objects that no program links by name. On Windows it sits in bin/ beside the host.
#
# Debian's multiarch directory is used whatever the prefix, so a tree in /opt and the package
# in /usr have the same shape (GNUInstallDirs alone picks it only for the prefix /usr, which
# the package build does not configure with). A build directory configured before this rule holds GNUInstallDirs' plain "lib" in its
# cache: that is moved once too (so is "lib" given at the first configuration); a value set
# after that stays.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WIN32 AND NOT DORVANE_MULTIARCH_LIBDIR_SET)
  set(multiarch_libdir lib/${CMAKE_LIBRARY_ARCHITECTURE})
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_LIBDIR ${multiarch_libdir} CACHE PATH "Object code libraries (lib)")
  elseif("$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib")
    set_property(CACHE CMAKE_INSTALL_LIBDIR PROPERTY VALUE ${multiarch_libdir})
  endif()
  set(DORVANE_MULTIARCH_LIBDIR_SET ON CACHE INTERNAL "")
endif()
include(GNUInstallDirs)

if(WIN32)
  set(DORVANE_LIBRARY_DIR ${CMAKE_INSTALL_BINDIR})
else()
  set(DORVANE_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/dorvane)
endif()
