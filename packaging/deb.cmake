# The Debian package: `cpack -G DEB` in the build folder makes
# lumivex_<version>_<arch>.deb from the install rules above, with the
# dependencies dpkg-shlibdeps finds in the programs. A native package: the
# version is the project's, with no Debian revision, and its changelog is
# share/doc/lumivex/changelog.gz.
set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VENDOR "Lumivex")
set(CPACK_PACKAGE_CONTACT "${LUMIVEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mirrored drifting-line screen animation and screensaver")
set(CPACK_PACKAGE_DESCRIPTION
"Lumivex draws a straight line whose two endpoints drift back and forth under
random accelerations, four times, mirrored about the screen's centre lines.
The 49 most recent lines stay on the screen as a trail, and the 16-colour
palette keeps shifting. The picture is a 640 x 480, 16-colour VGA screen,
scaled by the largest whole factor that fits.

This package holds the desktop program, which also serves as a hack for
XScreenSaver and MATE's screensaver; lumivex-xscreensaver-add, which puts it
in the user's XScreenSaver list; lumivex-record, which replays any run by its
seed into a PNG picture, an animated GIF, a video or a trace; and, where they
were built, the same animation as an MS-DOS program and as a web page.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMIVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | mate-screensaver")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# Only what the install rules list: no source package, no stray files.
set(CPACK_SOURCE_GENERATOR "")
include(${CMAKE_CURRENT_LIST_DIR}/rpm.cmake)
include(CPack)
