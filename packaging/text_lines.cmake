# A text's lines as a CMake list, and back: semicolons, brackets and
# backslashes, which a list would take as its own, stand for themselves.
# Each is replaced by a control character (1 to 4) while in the list.
set(lumivex_list_specials "\\;[]")

# lumivex_text_swap(<text> <out> <to_list>): the specials of text replaced by
# their stand-ins (to_list true) or back.
function(lumivex_text_swap text out to_list)
  foreach(i RANGE 3)
    string(SUBSTRING "${lumivex_list_specials}" ${i} 1 special)
    math(EXPR code "${i} + 1")
    string(ASCII ${code} stand_in)
    if(to_list)
      string(REPLACE "${special}" "${stand_in}" text "${text}")
    else()
      string(REPLACE "${stand_in}" "${special}" text "${text}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# lumivex_text_lines(<text> <out_list>): the lines of text, each a list item.
function(lumivex_text_lines text out_list)
  lumivex_text_swap("${text}" text TRUE)
  string(REPLACE "\n" ";" text "${text}")
  set(${out_list} "${text}" PARENT_SCOPE)
endfunction()

# lumivex_text_line(<item> <out>): a line as it was in the text.
function(lumivex_text_line item out)
  lumivex_text_swap("${item}" item FALSE)
  set(${out} "${item}" PARENT_SCOPE)
endfunction()
