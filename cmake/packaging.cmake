# Installation and the Debian package.
#
# `cmake --install` lays out the program and the local backend, and on Linux the desktop entry, the
# emblem as the application icon and the AppStream metadata, each named after the application id as
# the freedesktop conventions ask (applications/, icons/hicolor/scalable/apps/, metainfo/).
# `cpack -G DEB` builds the Debian package from the same layout; dpkg-shlibdeps reads the Debian
# packages behind every library the two programs link.
include(GNUInstallDirs)

install(TARGETS emberhall emberhall-devserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
    set(EMBERHALL_DESKTOP_FILE ${PROJECT_BINARY_DIR}/packaging/${EMBERHALL_APP_ID}.desktop)
    set(EMBERHALL_METAINFO_FILE ${PROJECT_BINARY_DIR}/packaging/${EMBERHALL_APP_ID}.metainfo.xml)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/emberhall.desktop.in ${EMBERHALL_DESKTOP_FILE} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/emberhall.metainfo.xml.in ${EMBERHALL_METAINFO_FILE} @ONLY)
    install(FILES ${EMBERHALL_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${EMBERHALL_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/app/emberhall.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${EMBERHALL_APP_ID}.svg)
endif()

set(CPACK_PACKAGE_NAME "emberhall")
set(CPACK_PACKAGE_VENDOR "Emberhall")
set(CPACK_PACKAGE_CONTACT "Emberhall developers")
set(CPACK_PACKAGE_VERSION "${EMBERHALL_VERSION_TEXT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Companion for tabletop role-playing games")
set(CPACK_PACKAGE_DESCRIPTION
    "Emberhall keeps the characters of a five-edition style tabletop game on the Emberhall service and lets a player use them at the table: character sheets, offline play, character creation and level-up, campaign lobbies and notifications. The interface is in Russian. The package also holds emberhall-devserver, a local backend for trying the program out.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The installed programs carry no debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no linked library names: Qt opens its TLS back end, which needs OpenSSL, only when the first
# HTTPS connection is made.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3")
include(CPack)
