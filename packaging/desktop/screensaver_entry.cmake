# Run by `cmake --install` (and cpack): installs the entry for MATE's
# screensaver, its command the hack's path under the prefix being installed
# to, which may differ from the one configured (`--prefix`).
# LUMIVEX_HACK_FOLDER and LUMIVEX_ENTRY_FOLDER: where the hack and the entry
# go, relative to the prefix (or absolute); LUMIVEX_ENTRY_SOURCE: the entry,
# with @LUMIVEX_HACK_PATH@ for the hack's path; LUMIVEX_ENTRY_BUILT: where
# it is written before it is installed.
foreach(folder LUMIVEX_HACK_FOLDER LUMIVEX_ENTRY_FOLDER)
  if(NOT IS_ABSOLUTE "${${folder}}")
    set(${folder} "${CMAKE_INSTALL_PREFIX}/${${folder}}")
  endif()
endforeach()
set(LUMIVEX_HACK_PATH "${LUMIVEX_HACK_FOLDER}/lumivex")
configure_file("${LUMIVEX_ENTRY_SOURCE}" "${LUMIVEX_ENTRY_BUILT}" @ONLY)
file(INSTALL DESTINATION "${LUMIVEX_ENTRY_FOLDER}" TYPE FILE FILES "${LUMIVEX_ENTRY_BUILT}")
