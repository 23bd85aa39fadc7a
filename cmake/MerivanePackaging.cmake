# The Debian package: `cpack -G DEB` in a Release build folder (scripts/package does it all)
# writes merivane_<version>_<arch>.deb holding both programs, the desktop entry, the icon and the
# AppStream metadata. The libraries the programs link are found by dpkg-shlibdeps; usbmuxd is
# named as well, because without the daemon no phone is seen and nothing links it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME merivane)
set(CPACK_PACKAGE_VENDOR "Velmorandix")
set(CPACK_PACKAGE_CONTACT "Merivane developers <merivane@velmorandix.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Back up, restore and manage the contacts of iPhones")
set(CPACK_PACKAGE_DESCRIPTION
    "Merivane reads the address books of connected iPhones through their contacts sync service
and keeps them in local contact databases: back phones up (merging duplicates), restore them,
copy contacts from phone to phone, import vCard and CSV files and iTunes backups, and export to
vCard, CSV, text, HTML and PDF. merivane-cli does the same from scripts and timers, without a
window.")
set(CPACK_PACKAGE_FILE_NAME "merivane_${PROJECT_VERSION}_amd64")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "usbmuxd")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velmorandix.com/merivane")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
