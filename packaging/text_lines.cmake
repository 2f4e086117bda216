# A text's lines as a CMake list, and back: semicolons, brackets and
# backslashes, which a list would take as its own, stand for themselves.
string(ASCII 1 lumivex_semicolon)
string(ASCII 2 lumivex_open)
string(ASCII 3 lumivex_close)
string(ASCII 4 lumivex_backslash)

# lumivex_text_lines(<text> <out_list>): the lines of text, each a list item.
function(lumivex_text_lines text out_list)
  string(REPLACE "\\" "${lumivex_backslash}" text "${text}")
  string(REPLACE ";" "${lumivex_semicolon}" text "${text}")
  string(REPLACE "[" "${lumivex_open}" text "${text}")
  string(REPLACE "]" "${lumivex_close}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out_list} "${text}" PARENT_SCOPE)
endfunction()

# lumivex_text_line(<item> <out>): a line as it was in the text.
function(lumivex_text_line item out)
  string(REPLACE "${lumivex_semicolon}" ";" item "${item}")
  string(REPLACE "${lumivex_open}" "[" item "${item}")
  string(REPLACE "${lumivex_close}" "]" item "${item}")
  string(REPLACE "${lumivex_backslash}" "\\" item "${item}")
  set(${out} "${item}" PARENT_SCOPE)
endfunction()
