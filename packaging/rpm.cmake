# The RPM package, for Fedora, openSUSE and the like: `cpack -G RPM` in the
# build folder makes lumivex-<version>-1.<arch>.rpm from the same install
# rules as the Debian package, with the libraries it needs found by rpm
# from the programs.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "MIT")
set(CPACK_RPM_PACKAGE_GROUP "Amusements/Graphics")
set(CPACK_RPM_PACKAGE_SUMMARY "Mirrored drifting-line screen animation and screensaver")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# Folders the system's own packages own; the package owns only its own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/libexec /usr/share/applications /usr/share/icons /usr/share/icons/hicolor
    /usr/share/man /usr/share/man/man1 /usr/share/man/man6 /usr/share/doc)
foreach(size ${LUMIVEX_ICON_SIZES})
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
       /usr/share/icons/hicolor/${size}x${size} /usr/share/icons/hicolor/${size}x${size}/apps)
endforeach()
# No /usr/lib/.build-id links: the package holds its own files only, as the
# Debian package does. With SOURCE_DATE_EPOCH set (scripts/release.sh sets
# the commit's time) the package's times are that time, so that the same
# commit gives the same package.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost lumivex")
# The copyright file, with the MIT licence's text, is the package's licence
# file (`rpm -qL lumivex`).
set(CPACK_RPM_USER_FILELIST "%license /usr/share/doc/lumivex/copyright")
