# Run by cpack after the files are staged: /usr/games/spellbattle, a relative link to the
# program in /usr/bin, so the package has its game where Debian's games are.
set(games ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/games)
file(MAKE_DIRECTORY ${games})
file(CHMOD ${games} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
     WORLD_EXECUTE)
file(CREATE_LINK ../bin/spellbattle ${games}/spellbattle SYMBOLIC RESULT failed)
if(failed)
  message(FATAL_ERROR "cannot link ${games}/spellbattle: ${failed}")
endif()
