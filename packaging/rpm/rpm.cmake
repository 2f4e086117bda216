# The RPM packages, for Fedora, openSUSE and the like: `cpack -G RPM` in the
# build folder makes lumivex-<version>-1.<arch>.rpm and
# lumivex-record-<version>-1.<arch>.rpm from the same components as the
# Debian packages (but the Debian-only files), with the libraries they need
# found by rpm from the programs. Installed under /usr, not relocatable.
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_RPM_MAIN_COMPONENT lumivex)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "MIT")
set(CPACK_RPM_PACKAGE_URL "${LUMIVEX_HOMEPAGE}")
set(CPACK_RPM_PACKAGE_VENDOR "The Lumivex maintainers")
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_CHANGELOG_FILE ${doc_out}/rpm-changelog)
set(CPACK_RPM_LUMIVEX_PACKAGE_GROUP "Amusements/Graphics")
set(CPACK_RPM_LUMIVEX_PACKAGE_SUMMARY "Mirrored drifting-line screen animation and screensaver")
set(CPACK_RPM_LUMIVEX_PACKAGE_DESCRIPTION "${lumivex_description}")
set(CPACK_RPM_LUMIVEX_PACKAGE_SUGGESTS "xscreensaver, lumivex-record")
set(CPACK_RPM_LUMIVEX_POST_INSTALL_SCRIPT_FILE ${CMAKE_CURRENT_LIST_DIR}/update-hacks.sh)
set(CPACK_RPM_LUMIVEX_POST_UNINSTALL_SCRIPT_FILE ${CMAKE_CURRENT_LIST_DIR}/update-hacks.sh)
set(CPACK_RPM_RECORD_PACKAGE_NAME lumivex-record)
set(CPACK_RPM_RECORD_PACKAGE_GROUP "Applications/Multimedia")
set(CPACK_RPM_RECORD_PACKAGE_SUMMARY "Replays Lumivex runs into pictures and GIFs")
set(CPACK_RPM_RECORD_PACKAGE_DESCRIPTION "${record_description}")
# Folders the system's own packages own; the packages own only their own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/libexec /usr/share/applications /usr/share/icons /usr/share/icons/hicolor
    /usr/share/man /usr/share/man/man1 /usr/share/man/man6 /usr/share/doc)
foreach(size ${LUMIVEX_ICON_SIZES})
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
       /usr/share/icons/hicolor/${size}x${size} /usr/share/icons/hicolor/${size}x${size}/apps)
endforeach()
# The maintainers as the Packager (rpm takes it from the macro). No
# /usr/lib/.build-id links: the packages hold their own files only, as
# the Debian packages do. With SOURCE_DATE_EPOCH set (scripts/release.sh
# sets the commit's time) the packages' times are that time, so that the
# same commit gives the same packages.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${LUMIVEX_MAINTAINER}
%define _build_id_links none
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost lumivex")
# The copyright file, with the MIT licence's text, is each package's licence
# file (`rpm -qL lumivex`).
set(CPACK_RPM_LUMIVEX_USER_FILELIST "%license /usr/share/doc/lumivex/copyright")
set(CPACK_RPM_RECORD_USER_FILELIST "%license /usr/share/doc/lumivex-record/copyright")
