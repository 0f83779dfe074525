// The whole program: start-up, the runtime threads, then the window on this thread.
#include "runtime/display/window.h"
#include "runtime/startup/startup.h"

[[noreturn]] void runtime_main(int argc, char** argv, game_routine_entry routine) {
    runtime_startup(argc, argv);
    require_usable_display(argc, argv);
    runtime_start_threads(routine);
    // The window opens at once: nothing in this program holds the screen back.
    window_setup(argc, argv);
}
