include(${CMAKE_CURRENT_LIST_DIR}/../text_lines.cmake)

# lumivex_man_page(<page.in> <page> <with_video>): the page with the
# project's version filled in. Lines between
#   .\" {video ...
#   .\" video}
# name what only a recorder that writes videos has: they stay (without
# those two comment lines) when with_video is true and go otherwise.
function(lumivex_man_page source output with_video)
  file(READ ${source} text)
  string(CONFIGURE "${text}" text @ONLY)
  lumivex_text_lines("${text}" lines)
  set(page "")
  set(in_video FALSE)
  foreach(item IN LISTS lines)
    lumivex_text_line("${item}" line)
    if(line MATCHES "^\\.\\\\\" {video")
      set(in_video TRUE)
    elseif(line MATCHES "^\\.\\\\\" video}")
      set(in_video FALSE)
    elseif(with_video OR NOT in_video)
      string(APPEND page "${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" page "${page}")  # the file's own last line end, counted twice
  file(WRITE ${output}.new "${page}")
  file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${output}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
