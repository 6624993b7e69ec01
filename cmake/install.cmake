# Desktop integration: manual page, desktop entry and icons; the package's
# documents (copyright, changelog, lintian overrides).
# The manual page is read as it stands in the tree (man -l data/kavelin.6), so it
# names the version itself; it must be this project's.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/data/kavelin.6 kavelin_man_title REGEX "^\\.TH ")
if(NOT kavelin_man_title MATCHES "\"kavelin ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "data/kavelin.6 names another version than ${PROJECT_VERSION}: ${kavelin_man_title}")
endif()
# Installed compressed, as Debian's manual pages are (gzip -9n: no name, no time).
function(kavelin_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
kavelin_gzip(${CMAKE_CURRENT_SOURCE_DIR}/data/kavelin.6 ${CMAKE_CURRENT_BINARY_DIR}/kavelin.6.gz)
kavelin_gzip(${CMAKE_CURRENT_SOURCE_DIR}/data/debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_target(kavelin_docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/kavelin.6.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kavelin.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kavelin)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/kavelin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

option(KAVELIN_ICONS "Render and install the icons" ON)
if(KAVELIN_ICONS)
# Icons: the game's mark up to 32 px; larger, the first board rendered headless, cut
# down to the sector picture.
# The mark is the one the window draws as its own icon; the tool needs no SDL.
add_executable(kavelin_make_icons tools/make_icons.cpp platform/sdl/icon.cpp)
target_link_libraries(kavelin_make_icons PRIVATE kavelin_platform PNG::PNG)
set(KAVELIN_ICON_SIZES 16 24 32 48 64 128 256)
set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(icon_files)
foreach(size ${KAVELIN_ICON_SIZES})
  list(APPEND icon_files ${icon_dir}/kavelin-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND $<TARGET_FILE:kavelin> --headless --clock 12:00:00 --keys nY --printer /dev/null
          --screenshot ${icon_dir}/board.png
  COMMAND $<TARGET_FILE:kavelin_make_icons> ${icon_dir}/board.png ${icon_dir} ${KAVELIN_ICON_SIZES}
  DEPENDS kavelin kavelin_make_icons
  COMMENT "Rendering the icons"
  VERBATIM)
add_custom_target(kavelin_icons ALL DEPENDS ${icon_files})
foreach(size ${KAVELIN_ICON_SIZES})
  install(FILES ${icon_dir}/kavelin-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kavelin.png)
endforeach()
endif()
