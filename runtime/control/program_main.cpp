// The whole program: start-up, the runtime threads, then the window on this thread.
#include "runtime/control/startup.h"
#include "runtime/display/window.h"

[[noreturn]] void runtime_main(int argc, char** argv, game_routine_entry routine) {
    runtime_startup(argc, argv);
    require_usable_display(argc, argv);
    runtime_start_threads(routine);
    // Step 12 waits until the screen may be shown; in this program that is at once.
    window_setup(argc, argv);
}
