# Toolchain file: 64-bit Windows programs built by mingw-w64's g++
# (Debian: g++-mingw-w64-x86-64). Give CMAKE_CXX_COMPILER to use another.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
if(NOT CMAKE_CXX_COMPILER)
  find_program(CMAKE_CXX_COMPILER NAMES ${mingw_triplet}-g++ REQUIRED)
endif()
find_program(CMAKE_RC_COMPILER NAMES ${mingw_triplet}-windres)

# Libraries and headers from the target's own tree; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
