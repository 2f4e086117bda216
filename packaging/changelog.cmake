# The project keeps one changelog, packaging/changelog, in Debian's format
# (newest entry first). The Debian packages ship it as it is; the RPM
# packages get the same entries in RPM's %changelog format.

include(${CMAKE_CURRENT_LIST_DIR}/text_lines.cmake)

# lumivex_rpm_changelog(<changelog> <release> <output>): each entry
#   lumivex (VERSION) DIST; urgency=U
#     * text
#       continued
#    -- NAME <MAIL>  Day, DD Mon YYYY HH:MM:SS +ZZZZ
# written as
#   * Day Mon DD YYYY NAME <MAIL> - VERSION-RELEASE
#   - text
#     continued
# The newest entry's version must be the project's.
function(lumivex_rpm_changelog changelog release output)
  file(READ ${changelog} text)
  lumivex_text_lines("${text}" lines)
  set(rpm "")
  set(version "")
  set(newest "")
  set(items "")
  foreach(item IN LISTS lines)
    lumivex_text_line("${item}" line)
    if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\) ")
      set(version ${CMAKE_MATCH_1})
      if(newest STREQUAL "")
        set(newest ${version})
      endif()
      set(items "")
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      math(EXPR day "${CMAKE_MATCH_3}")
      string(APPEND rpm "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${day} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1}"
                        " - ${version}-${release}\n${items}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${changelog}: a line not in Debian's changelog format: '${line}'")
    endif()
  endforeach()
  if(NOT newest STREQUAL PROJECT_VERSION)
    message(WARNING "${changelog}: the newest entry is of version '${newest}', the project's is ${PROJECT_VERSION}")
  endif()
  string(STRIP "${rpm}" rpm)
  string(REPLACE "%" "%%" rpm "${rpm}")  # rpmbuild expands macros in the spec file's changelog too
  file(WRITE ${output}.new "${rpm}\n")
  file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${output}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
endfunction()
