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

configure_file(dist/spellbattle.6 ${CMAKE_BINARY_DIR}/spellbattle.6 @ONLY)

install(TARGETS spellbattle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Tells the program in bin/ that it runs installed (see SB_INSTALL_MARKER_FROM_BIN).
install(FILES dist/installed DESTINATION ${SB_INSTALL_MARKER_DIR})
install(FILES dist/spellbattle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/spellbattle.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_PACKAGE_NAME spellbattle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based spell battle on an 80x25 colour text screen")
set(CPACK_PACKAGE_CONTACT "Spell battle developers <spellbattle@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_PACKAGE_DESCRIPTION
    "Learn two spells from a menu of eleven, then fight one random demon after another, in a window of its own or in a terminal.")
# The libraries the binary is linked with, found by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The error boxes are zenity dialogs; without it they count as not shown.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS zenity)
set(CPACK_STRIP_FILES ON)
include(CPack)
