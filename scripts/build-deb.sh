#!/usr/bin/env bash
# Builds the Debian packages lumivex_<version>_<arch>.deb and
# lumivex-record_<version>_<arch>.deb in BUILD_DIR (default build-deb/): an
# optimised build with the compiler and linker flags Debian builds its
# packages with (dpkg-buildflags, all hardening on), packaged by cpack.
# Prints the packages' paths. Further arguments are CMake options for the
# build (scripts/release.sh builds the RPM packages with -DLUMIVEX_VIDEO=OFF).
#
# dpkg-buildflags maps the folder it is started in to "."; that folder would
# leak into the programs' GNU build IDs. The source and build folders are
# mapped instead (packaging/prefix_map.cmake), so that the packages are the
# same from whatever folder, and into whichever build folder, they are made.
# Usage: scripts/build-deb.sh [BUILD_DIR [CMAKE_OPTION...]]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$source_dir/build-deb}")
(($#)) && shift
jobs=$(nproc)
((jobs > 8)) && jobs=8

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# flags VAR: dpkg-buildflags --get VAR without its folder map.
flags() {
  local flag kept=()
  for flag in $(dpkg-buildflags --get "$1"); do
    [[ $flag == -ffile-prefix-map=* || $flag == -fdebug-prefix-map=* ]] || kept+=("$flag")
  done
  echo "${kept[*]}"
}
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  "-DCMAKE_PROJECT_INCLUDE=$source_dir/packaging/prefix_map.cmake" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs" >/dev/null
rm -f "$build_dir"/lumivex_*.deb "$build_dir"/lumivex-record_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/lumivex*.deb
