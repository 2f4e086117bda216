# The source lists and flags that several targets share, declared once.
# Included by the top-level CMakeLists.txt before any target, and by the
# Windows programs' sub-build (platform/win32/cross), whose project lies
# elsewhere: the lists name their files from this file's folder.
get_filename_component(LUMIVEX_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The animation: portable, freestanding C++17 that every target compiles as it is.
set(LUMIVEX_ANIM_SOURCES
  ${LUMIVEX_SOURCE_ROOT}/anim/main_flow.cpp
  ${LUMIVEX_SOURCE_ROOT}/anim/motion.cpp
  ${LUMIVEX_SOURCE_ROOT}/anim/palette.cpp
  ${LUMIVEX_SOURCE_ROOT}/anim/trail.cpp)

# What every port shares: the random source and the VGA's font (DOS draws
# into video memory and needs no more of platform/vga than its headers).
set(LUMIVEX_SHARED_SOURCES
  ${LUMIVEX_SOURCE_ROOT}/platform/random.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/vga/font_8x16.cpp)

# The in-memory VGA, for the ports that draw into memory, and the tracking
# of what changes on it.
set(LUMIVEX_FRAMEBUFFER_SOURCES
  ${LUMIVEX_SOURCE_ROOT}/platform/vga/framebuffer.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/present/damage.cpp)

# What the windowed ports may present besides the screen as it is: the
# screen scaled by whole factors into 32-bit pixels, shrunk for small
# windows, text over the shown pixels.
set(LUMIVEX_PRESENT_SOURCES
  ${LUMIVEX_SOURCE_ROOT}/platform/present/changes.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/present/scale.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/present/downscale.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/present/overlay.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/present/runs.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/present/shrunk_marks.cpp)

# The contract over the host functions and the console key table:
# freestanding, so the web page builds them too.
set(LUMIVEX_HOST_BACKEND_SOURCES
  ${LUMIVEX_SOURCE_ROOT}/platform/host/host_backend.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/host/console_keys.cpp)

# Everything of platform/host, for the windowed ports with a C++ library:
# the above, the frame pacer, the frame-rate meter and the ports' options.
set(LUMIVEX_HOST_SOURCES
  ${LUMIVEX_HOST_BACKEND_SOURCES}
  ${LUMIVEX_SOURCE_ROOT}/platform/host/frame_pacer.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/host/frame_rate.cpp
  ${LUMIVEX_SOURCE_ROOT}/platform/host/port_options.cpp)

# Flags for code built without a C or C++ library: no exceptions, RTTI,
# unwind tables, guards for statics or stack protector; <cstdint> comes from
# anim/freestanding.
set(LUMIVEX_FREESTANDING_FLAGS
  -std=c++17 -ffreestanding -nostdinc++ -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -fno-threadsafe-statics -fno-stack-protector -Wall -Wextra -Werror
  -I${PROJECT_SOURCE_DIR} -isystem ${PROJECT_SOURCE_DIR}/anim/freestanding)

# lumivex_cross_compile(<objects-var> COMPILER <c++> FLAGS <...> SOURCES <...>
#                       DIRECTORY <dir> TARGET_NAME <what, for messages>)
# Compiles each source with a compiler and flags of their own (not the
# project's: no sanitizers, no host library) through custom commands, with
# header dependencies, and sets <objects-var> to the object files.
function(lumivex_cross_compile objects_var)
  cmake_parse_arguments(X "" "COMPILER;DIRECTORY;TARGET_NAME" "FLAGS;SOURCES" ${ARGN})
  file(MAKE_DIRECTORY ${X_DIRECTORY})
  set(objects)
  foreach(source IN LISTS X_SOURCES)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" name ${relative})
    set(object ${X_DIRECTORY}/${name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${X_COMPILER} ${X_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${relative} for ${X_TARGET_NAME}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${objects_var} ${objects} PARENT_SCOPE)
endfunction()
