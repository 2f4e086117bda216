#!/usr/bin/env bash
# Builds the Debian package lumivex_<version>_<arch>.deb in BUILD_DIR
# (default build-deb/): an optimised build with the compiler and linker
# flags Debian builds its packages with (dpkg-buildflags, all hardening on),
# packaged by cpack. Prints the package's path. Further arguments are
# CMake options for the build (scripts/release.sh builds the RPM package with
# -DLUMIVEX_VIDEO=OFF).
# Usage: scripts/build-deb.sh [BUILD_DIR [CMAKE_OPTION...]]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-deb}
(($#)) && shift
jobs=$(nproc)
((jobs > 8)) && jobs=8

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs" >/dev/null
rm -f "$build_dir"/lumivex_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/lumivex_*.deb
