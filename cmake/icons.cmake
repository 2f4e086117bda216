# lumivex_icons(<out-var> DIRECTORY <dir> SIZES <n>...): square icons,
# <dir>/<n>x<n>/lumivex.png for each size, made at build time by make_icon
# from the screen that lumivex-record shows after 600 frames of the run
# seeded 7, so that the desktop's icons and the web page's are one picture.
# Sets <out-var> to the icon files.
function(lumivex_icons out_var)
  cmake_parse_arguments(I "" "DIRECTORY" "SIZES" ${ARGN})
  set(picture_dir ${CMAKE_CURRENT_BINARY_DIR}/icon-picture)
  set(picture ${picture_dir}/lumivex-seed7.png)
  add_custom_command(OUTPUT ${picture}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${picture_dir}
    COMMAND lumivex-record --seed 7 --frames 600 --png ${picture} > ${picture_dir}/record.log
    DEPENDS lumivex-record
    COMMENT "Recording the picture the icons are made of")
  set(icons)
  foreach(size IN LISTS I_SIZES)
    set(icon ${I_DIRECTORY}/${size}x${size}/lumivex.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${I_DIRECTORY}/${size}x${size}
      COMMAND make_icon ${picture} ${size} ${icon}
      DEPENDS make_icon ${picture}
      COMMENT "Making the ${size}x${size} icon" VERBATIM)
    list(APPEND icons ${icon})
  endforeach()
  set(${out_var} ${icons} PARENT_SCOPE)
endfunction()
