# The Debian packages: `cpack -G DEB` in the build folder makes
# lumivex_<version>_<arch>.deb and lumivex-record_<version>_<arch>.deb (where
# the build has the recorder) from the install rules' components, each with
# the dependencies dpkg-shlibdeps finds in its own programs: FFmpeg's
# libraries are lumivex-record's alone. Native packages: the version is the
# project's, with no Debian revision, and each one's changelog is
# share/doc/<package>/changelog.gz.
set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VENDOR "Lumivex")
set(CPACK_PACKAGE_CONTACT "${LUMIVEX_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${LUMIVEX_HOMEPAGE}")
set(lumivex_summary "mirrored drifting-line screen animation and screensaver")
set(lumivex_about
"Lumivex draws a straight line whose two endpoints drift back and forth under
random accelerations, four times, mirrored about the screen's centre lines.
The 49 most recent lines stay on the screen as a trail, and the 16-colour
palette keeps shifting. The picture is a 640 x 480, 16-colour VGA screen,
scaled by the largest whole factor that fits.")
set(lumivex_description
"${lumivex_about}

This package holds the desktop program, which also serves as a hack for
XScreenSaver and MATE's screensaver; lumivex-xscreensaver-add, which puts it
in the user's XScreenSaver list; and, where they were built, the same
animation as an MS-DOS program and as a web page, to copy elsewhere.")
set(record_summary "replays Lumivex runs into pictures, GIFs and videos")
set(record_description
"${lumivex_about}

This package holds lumivex-record, which replays any run of the animation by
its seed into a PNG picture, an animated GIF, a trace of what it drew, or,
where it was built with FFmpeg's libraries, a video.")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_MAIN_GROUP lumivex)
set(CPACK_COMPONENT_MAIN_DEBIAN_GROUP lumivex)
set(CPACK_COMPONENT_MAIN_RPM_GROUP lumivex)
set(CPACK_COMPONENT_RECORD_GROUP record)
set(CPACK_COMPONENT_RECORD_DEBIAN_GROUP record)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMIVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE lumivex)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_LUMIVEX_PACKAGE_NAME lumivex)
set(CPACK_DEBIAN_LUMIVEX_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_LUMIVEX_DESCRIPTION "${lumivex_summary}\n${lumivex_description}")
set(CPACK_DEBIAN_LUMIVEX_PACKAGE_SUGGESTS "lumivex-record, xscreensaver | mate-screensaver")
set(CPACK_DEBIAN_RECORD_PACKAGE_NAME lumivex-record)
set(CPACK_DEBIAN_RECORD_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_RECORD_DESCRIPTION "${record_summary}\n${record_description}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# Only what the install rules list: no source package, no stray files.
set(CPACK_SOURCE_GENERATOR "")
# Which components each kind of package holds (cpack_components.cmake picks
# by the generator cpack runs).
set(CPACK_LUMIVEX_DEB_COMPONENTS)
set(CPACK_LUMIVEX_RPM_COMPONENTS)
if(TARGET lumivex)
  list(APPEND CPACK_LUMIVEX_DEB_COMPONENTS main main_debian)
  list(APPEND CPACK_LUMIVEX_RPM_COMPONENTS main main_rpm)
endif()
if(TARGET lumivex-record)
  list(APPEND CPACK_LUMIVEX_DEB_COMPONENTS record record_debian)
  list(APPEND CPACK_LUMIVEX_RPM_COMPONENTS record)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_components.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/rpm/rpm.cmake)
include(CPack)
