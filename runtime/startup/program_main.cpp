// The whole program: start-up, the runtime threads, then the window (or the terminal)
// on this thread.
#include <cstdio>
#include <cstring>

#include "runtime/control/runtime_error.h"
#include "runtime/display/display_state.h"
#include "runtime/display/terminal_display.h"
#include "runtime/display/window.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_terminal.h"
#include "runtime/startup/startup.h"

namespace {
enum display_choice { display_window, display_terminal };

// "--terminal" chooses the terminal; it is taken out of the arguments, so the runtime
// and the game see the same command line as in the window.
bool take_terminal_option(int* argc, char** argv) {
    bool found = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (strcmp(argv[i], "--terminal") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argv[kept] = nullptr;
    *argc = kept;
    return found;
}

[[noreturn]] void cannot_start(const char* why) {
    fprintf(stderr, "spellbattle: %s\n", why);
    fflush(stderr);
    runtime_exit(1);
}

display_choice choose_display(bool terminal_asked, int argc, char** argv) {
    if (terminal_asked) {
        if (!platform_terminal_present())
            cannot_start("--terminal needs a terminal on standard input and output; start it from one.");
        return display_terminal;
    }
    if (platform_display_usable(display_name_argument(argc, argv))) return display_window;
    if (!platform_terminal_present())
        cannot_start(
            "no X display could be opened (DISPLAY unset or unreachable) and standard input and output are "
            "not a terminal; run it in an X session, or in a terminal (spellbattle --terminal).");
    fprintf(stderr, "spellbattle: no X display could be opened; playing in this terminal.\n");
    return display_terminal;
}
}  // namespace

[[noreturn]] void runtime_main(int argc, char** argv, game_routine_entry routine) {
    const bool terminal_asked = take_terminal_option(&argc, argv);
    runtime_startup(argc, argv);
    // Decided before the game thread starts, so that nothing of the game's runs when the
    // process ends here.
    if (choose_display(terminal_asked, argc, argv) == display_terminal) {
        if (!terminal_setup())
            cannot_start("this terminal cannot be used (no terminfo entry for TERM, or no raw mode).");
        runtime_start_threads(routine);
        terminal_run();
    }
    require_usable_display(argc, argv);
    runtime_start_threads(routine);
    // The window opens at once: nothing in this program holds the screen back.
    window_setup(argc, argv);
}
