# Installing like a desktop program: the program in bin/, a menu entry, an icon drawn
# with the game's own font, and a manual page; and a Debian package of the same.
include(GNUInstallDirs)

# The icon, 64x64 and 128x128, rendered at build time.
add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE sb_runtime)
set(sb_icons)
foreach(size_scale 64:2 128:4)
  string(REPLACE ":" ";" pair ${size_scale})
  list(GET pair 0 size)
  list(GET pair 1 scale)
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/spellbattle.png)
  add_custom_command(OUTPUT ${icon}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
                     COMMAND make_icon ${icon} ${scale}
                     DEPENDS make_icon VERBATIM)
  list(APPEND sb_icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${sb_icons})

# The manual page and the changelog are installed compressed, as Debian's policy asks:
# gzip -9 at most compression, -n without the name and time stamp of the file, so the
# same sources give the same bytes.
configure_file(dist/spellbattle.6 ${CMAKE_BINARY_DIR}/doc/spellbattle.6 @ONLY)
configure_file(dist/changelog ${CMAKE_BINARY_DIR}/doc/changelog COPYONLY)
set(sb_compressed)
foreach(doc spellbattle.6 changelog)
  set(plain ${CMAKE_BINARY_DIR}/doc/${doc})
  add_custom_command(OUTPUT ${plain}.gz
                     COMMAND gzip -9nkf ${plain}
                     DEPENDS ${plain} VERBATIM)
  list(APPEND sb_compressed ${plain}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${sb_compressed})

install(TARGETS spellbattle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Tells the program in bin/ that it runs installed (see SB_INSTALL_MARKER_FROM_BIN).
install(FILES dist/installed DESTINATION ${SB_INSTALL_MARKER_DIR})
install(FILES dist/spellbattle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/doc/spellbattle.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# /usr/share/doc/spellbattle: the copyright file (Debian's machine-readable format) and the changelog.
install(FILES dist/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME spellbattle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based spell battle on an 80x25 colour text screen")
# No real mailbox exists; the reserved .example domain says so, where localhost is no mail host.
set(CPACK_PACKAGE_CONTACT "Spell battle developers <developers@spellbattle.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Lines of the long description within 80 columns, as dpkg and apt show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Learn two spells from a menu of eleven, then fight one random demon after\nanother, in a window of its own or in a terminal.")
# The libraries the binary is linked with, found by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The error boxes are zenity dialogs; without it they count as not shown.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS zenity)
set(CPACK_STRIP_FILES ON)
# Debian's games are found in /usr/games: the package links the program there, and the
# program itself stays in /usr/bin as with cmake --install (root's PATH has no /usr/games).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_games_link.cmake)
# Folders made for the package are rwxr-xr-x whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
include(CPack)
