# The AppStream metainfo, and the Debian package made with CPack:
#   cpack -G DEB    (in the build folder; dependencies come from dpkg-shlibdeps)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/data/kavelin.metainfo.xml
               ${CMAKE_CURRENT_BINARY_DIR}/org.example.kavelin.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.example.kavelin.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based 3-D space war around a station in a 16-cell cube")
set(CPACK_PACKAGE_DESCRIPTION
    "You guard a space station with three remote-controlled mines, the KAVELINS:\n"
    "type a hexadecimal digit for each axis to move one, fire it, and find the\n"
    "intruders drifting in from their ranges.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "KAVELIN maintainers <maintainers@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Debian's games live in /usr/games; the window module stays in /usr/lib/kavelin/,
# which the program finds as ../lib/kavelin/ from there too.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_games.cmake)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The spooler's lp prints the charts; without it the game says the printer is not ready.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)
include(CPack)
