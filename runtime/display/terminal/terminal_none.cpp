// The terminal front end where the system has none of its terminal services (Windows):
// --terminal is refused before anything starts (program_main.cpp), so these are never
// reached.
#include "runtime/control/runtime_error.h"
#include "runtime/display/terminal/terminal_display.h"

const bool terminal_front_end_built = false;

bool terminal_setup() {
    return false;
}

[[noreturn]] void terminal_run() {
    runtime_exit(1);
}
