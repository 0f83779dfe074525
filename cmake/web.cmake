# The browser build: the game routine on the page's one thread with Asyncify (it gives
# control back to the browser while it waits), Debian's prebuilt system libraries, and a
# folder build-web/site/ that any static host serves as it is: index.html, spellbattle.js
# and spellbattle.wasm.
set(sb_site ${CMAKE_BINARY_DIR}/site)
add_executable(spellbattle app/main.cpp)
target_link_libraries(spellbattle PRIVATE sb_game sb_frontend_web_page)
set_target_properties(spellbattle PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${sb_site} SUFFIX ".js")
target_link_options(
  spellbattle PRIVATE
  -sASYNCIFY
  # The routine waits deep in the runtime (read_key in a statement of a nested call).
  -sASYNCIFY_STACK_SIZE=65536
  # Functions that never wait though Asyncify's analysis says they might: the C library's
  # formatting and FILE functions and operator new reach only synchronous writes and the
  # (unset) new handler through their function pointers; JavaScript's dynCall_ entries call
  # nothing that waits. Left out, their callers are not instrumented for them either: a
  # smaller module, compiled sooner.
  -sASYNCIFY_REMOVE=@${PROJECT_SOURCE_DIR}/cmake/web_asyncify_remove.txt
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  # The program's files are in its own memory (web_files.cpp): no file system in JavaScript.
  -sFILESYSTEM=0
  --extern-pre-js=${PROJECT_SOURCE_DIR}/web/compile_hints.js)
add_custom_command(TARGET spellbattle POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/index.html ${sb_site}/index.html
                   VERBATIM)
set_property(TARGET spellbattle APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/index.html
                                                              ${PROJECT_SOURCE_DIR}/cmake/web_asyncify_remove.txt
                                                              ${PROJECT_SOURCE_DIR}/web/compile_hints.js)
