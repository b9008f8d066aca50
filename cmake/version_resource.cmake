# dorvane_version_resource(target file_name file_type description): on Windows, gives the
# target a version resource with the project's version (file_type VFT_DLL or VFT_APP); on
# other systems nothing, since their files have no such resource.
function(dorvane_version_resource target file_name file_type description)
  if(NOT WIN32)
    return()
  endif()
  set(DORVANE_RC_FILE_NAME ${file_name})
  set(DORVANE_RC_FILE_TYPE ${file_type})
  set(DORVANE_RC_DESCRIPTION ${description})
  set(resource ${CMAKE_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
