# The Windows packages: `cpack -G ZIP` (an unzipped copy keeps its record beside itself)
# and `cpack -G NSIS` (an installer that also places the marker spellbattle.installed,
# so the installed program keeps its record in %LOCALAPPDATA%\spellbattle\).
# Both hold the program, the README and the copyright file as Windows text (CRLF).

# README.txt and COPYRIGHT.txt written again whenever their sources change.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md
                                                               ${CMAKE_SOURCE_DIR}/dist/copyright)
set(sb_windows_texts)
foreach(pair README.md:README.txt dist/copyright:COPYRIGHT.txt)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 target)
  file(READ ${CMAKE_SOURCE_DIR}/${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/package_texts/${target} "${text}")
  list(APPEND sb_windows_texts ${CMAKE_BINARY_DIR}/package_texts/${target})
endforeach()

# Everything at the top of the package: the folder the player opens holds the program.
install(TARGETS spellbattle RUNTIME DESTINATION .)
install(FILES ${sb_windows_texts} DESTINATION .)

set(CPACK_PACKAGE_NAME spellbattle)
set(CPACK_PACKAGE_VENDOR spellbattle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based spell battle on an 80x25 colour text screen")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY spellbattle)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY spellbattle)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/package_texts/COPYRIGHT.txt)

# NSIS: for all users into Program Files\spellbattle, a Start-menu entry (the program's
# own icon), the marker beside the program, and an uninstaller that removes the marker
# with the rest (never while the game runs) but never the player's record in %LOCALAPPDATA%.
# A 64-bit installer, as the program is: a 64-bit Windows (or wine without its 32-bit
# half) runs it.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME spellbattle)
set(CPACK_NSIS_DISPLAY_NAME spellbattle)
set(CPACK_NSIS_MUI_ICON ${sb_icon_file})
set(CPACK_NSIS_MUI_UNIICON ${sb_icon_file})
set(CPACK_NSIS_INSTALLED_ICON_NAME spellbattle.exe)
# The Start-menu entry written here rather than through CPACK_PACKAGE_EXECUTABLES, which
# expects the program in a bin\ folder: started in the program's folder, with its icon.
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  SetOutPath \\\"$INSTDIR\\\"
  CreateShortCut \\\"$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\spellbattle.lnk\\\" \\\"$INSTDIR\\\\spellbattle.exe\\\" \\\"\\\" \\\"$INSTDIR\\\\spellbattle.exe\\\" 0")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete \\\"$SMPROGRAMS\\\\$MUI_TEMP\\\\spellbattle.lnk\\\"")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  FileOpen $0 \\\"$INSTDIR\\\\spellbattle.installed\\\" w
  FileWrite $0 \\\"This file marks spellbattle as installed: the program beside it keeps the player's record (HIWINS.DAT) in %LOCALAPPDATA%\\\\spellbattle\\\\.$\\\\r$\\\\n\\\"
  FileClose $0")
# Before the files are removed: the program, then its marker, never while the game runs
# (dist/windows/uninstall_running.nsh says how).
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  !include \\\"${CMAKE_SOURCE_DIR}/dist/windows/uninstall_running.nsh\\\"")
include(CPack)
