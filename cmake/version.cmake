# The Windows version resource of a shipped file, from project(... VERSION ...).
set(QUENMARL_COPYRIGHT "Copyright (c) 2026 The Quenmarl developers. MIT licence.")

# quenmarl_version_resource(TARGET "description"): the target's file gets a version resource
# with that description and its own output file name.
function(quenmarl_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(QUENMARL_RC_FILETYPE VFT_DLL)
  else()
    set(QUENMARL_RC_FILETYPE VFT_APP)
  endif()
  set(QUENMARL_RC_DESCRIPTION "${description}")
  set(QUENMARL_RC_INTERNAL "${target}")
  # The output name is known only at generate time: configure the rest, then generate.
  set(QUENMARL_RC_FILENAME "@QUENMARL_RC_FILENAME@")
  set(partial ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc.in)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${partial} @ONLY)
  file(READ ${partial} text)
  string(REPLACE "@QUENMARL_RC_FILENAME@" "$<TARGET_FILE_NAME:${target}>" text "${text}")
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc CONTENT "${text}")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
endfunction()
