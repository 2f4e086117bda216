cmake_minimum_required(VERSION 3.25)
# cmake -DWRITER=<service_worker.cmake> -DTEMPLATE=<sw.js.in> -DSCRATCH=<dir>
# -P sw_version_check.cmake: fails unless the service worker that the build
# writes for a site names a cache of its own for every change of a file's
# contents or of the files listed, the same one for the same files, lists
# each file to keep, and refuses a listed file the site lacks.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/site/icons")

# Writes the site's sw.js for the list of files and returns its cache name
# and whether the writer succeeded.
function(write_worker files out_cache out_ok)
  file(REMOVE "${SCRATCH}/site/sw.js")
  list(JOIN files "|" joined)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSITE=${SCRATCH}/site -DFILES=${joined} -DTEMPLATE=${TEMPLATE}
                          -P ${WRITER}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  set(cache "")
  if(status EQUAL 0)
    file(READ "${SCRATCH}/site/sw.js" worker)
    string(REGEX MATCH "const CACHE = '([^']+)'" found "${worker}")
    set(cache "${CMAKE_MATCH_1}")
    foreach(file IN ITEMS ${files})
      string(FIND "${worker}" "'${file}'" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "sw.js does not keep ${file}")
      endif()
    endforeach()
  endif()
  set(${out_cache} "${cache}" PARENT_SCOPE)
  if(status EQUAL 0)
    set(${out_ok} TRUE PARENT_SCOPE)
  else()
    set(${out_ok} FALSE PARENT_SCOPE)
  endif()
endfunction()

file(WRITE "${SCRATCH}/site/index.html" "<p>one</p>\n")
file(WRITE "${SCRATCH}/site/icons/a.png" "picture\n")
set(listed index.html icons/a.png)

write_worker("${listed}" first ok)
if(NOT ok OR NOT first MATCHES "^lumivex-[0-9a-f]+$")
  message(FATAL_ERROR "no versioned cache name: '${first}'")
endif()
write_worker("${listed}" again ok)
if(NOT again STREQUAL first)
  message(FATAL_ERROR "the same files gave another cache: ${first}, ${again}")
endif()

file(WRITE "${SCRATCH}/site/icons/a.png" "another picture\n")
write_worker("${listed}" changed ok)
if(changed STREQUAL first)
  message(FATAL_ERROR "a changed file kept the cache ${first}")
endif()

write_worker("index.html" fewer ok)
if(fewer STREQUAL changed OR fewer STREQUAL first)
  message(FATAL_ERROR "another list of files kept the cache ${fewer}")
endif()

write_worker("index.html;gone.js" missing ok)
if(ok OR EXISTS "${SCRATCH}/site/sw.js")
  message(FATAL_ERROR "a listed file the site lacks was not refused")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "sw.js: one cache per version of the files (${first}, ${changed}, ${fewer})")
