# Installs the library's settings file (run at install time, with DORVANE_SETTINGS_SOURCE and
# DORVANE_LIBRARY_DIR set by the install rule before it). The file goes where the system keeps
# settings: /etc/dorvane for a tree in /usr, as a package installs it, <prefix>/etc/dorvane
# otherwise. The library reads dorvane.conf from its own directory, so a link there leads to
# the file: an absolute one from /usr to /etc, a relative one inside any other tree, which
# may then be moved whole.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(settings_dir /etc/dorvane)
else()
  set(settings_dir ${CMAKE_INSTALL_PREFIX}/etc/dorvane)
endif()
set(library_dir ${CMAKE_INSTALL_PREFIX}/${DORVANE_LIBRARY_DIR})

# A settings file already there may hold a key the user set, which encrypted files need:
# installing again keeps it.
set(settings $ENV{DESTDIR}${settings_dir}/dorvane.conf)
if(EXISTS ${settings} AND NOT IS_SYMLINK ${settings})
  message(STATUS "Keeping: ${settings}")
else()
  file(INSTALL ${DORVANE_SETTINGS_SOURCE} DESTINATION ${settings_dir})  # under DESTDIR
endif()

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(target ${settings_dir}/dorvane.conf)
else()
  file(RELATIVE_PATH target ${library_dir} ${settings_dir}/dorvane.conf)
endif()
set(link $ENV{DESTDIR}${library_dir}/dorvane.conf)
message(STATUS "Installing: ${link} -> ${target}")
file(MAKE_DIRECTORY $ENV{DESTDIR}${library_dir})
file(REMOVE ${link})
file(CREATE_LINK ${target} ${link} SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${link})
