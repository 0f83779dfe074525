// The whole program in a browser page: start-up as native, then the game routine on the
// page's one thread. The frame, event-timer and window threads have no place there: what
// they do is done by the page loop (page_loop.cpp) whenever the routine
// waits (for a key, a pause, a duration, an answer).
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "runtime/control/low_memory.h"
#include "runtime/control/replay.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/frontends/web_page/page_loop.h"
#include "runtime/platform/web/platform_web.h"
#include "runtime/startup/command_line.h"
#include "runtime/startup/startup.h"

namespace {
// A replay the page was given (?replay=URL or a dropped file): the page puts it into the
// in-memory files and names it with --replay (and --replay-speed). It plays at the
// recorded pace unless told otherwise, every screen shown; one that cannot be read or is
// not a replay ends the program with one line, as natively.
void prepare_replay(const command_line_options& options) {
    if (options.replay == nullptr) return;
    std::string why;
    replay_script script;
    if (replay_load(options.replay, &script, &why)) {
        replay_play_script(std::move(script),
                           options.replay_speed >= 0 ? static_cast<uint32_t>(options.replay_speed) : 1);
        replay_shows_screens = true;
        return;
    }
    fprintf(stderr, "spellbattle: %s: %s\n", options.replay, why.c_str());
    fflush(stderr);
    runtime_exit(exit_usage);
}
}  // namespace

[[noreturn]] void runtime_main(int argc, char** argv, game_routine_entry routine) {
    const command_line_options options = parse_command_line(&argc, argv);
    prepare_replay(options);
    low_memory_as_loaded = true;  // the page's module was just instantiated
    runtime_startup(argc, argv);
    // Lock and modifier states, keyboard flags and the empty queue, as the native start of
    // the threads reads them (the queue's start and end pointers are set here).
    platform_web_install_keys();
    keyboard_startup();
    page_loop_start();
    enter_game_thread();
    routine();
    request_program_stop();
    park_game_thread();
}
