# spellbattle.exe: a window program (no console of its own; --help and --version print
# to the console it was started from), statically linked, with its icon, manifest and
# version in the resources (dist/windows/spellbattle.rc.in, compiled by windres).
enable_language(RC)

# The icon drawn from the game's font, as on Linux: make_icon built for the target and
# run under wine (the cross build's emulator).
add_executable(make_icon tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE sb_runtime)
set(sb_icon_file ${CMAKE_BINARY_DIR}/spellbattle.ico)
add_custom_command(OUTPUT ${sb_icon_file}
                   COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:make_icon> spellbattle.ico
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                   DEPENDS make_icon VERBATIM)

set(SB_ICON_FILE ${sb_icon_file})
set(SB_MANIFEST_FILE ${CMAKE_BINARY_DIR}/spellbattle.manifest)
set(SB_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(SB_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
configure_file(dist/windows/spellbattle.manifest ${SB_MANIFEST_FILE} @ONLY)
configure_file(dist/windows/spellbattle.rc.in ${CMAKE_BINARY_DIR}/spellbattle.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/spellbattle.rc PROPERTIES OBJECT_DEPENDS
                            "${sb_icon_file};${SB_MANIFEST_FILE}")

add_executable(spellbattle WIN32 app/main.cpp ${CMAKE_BINARY_DIR}/spellbattle.rc)
target_link_libraries(spellbattle PRIVATE sb_game sb_program)
