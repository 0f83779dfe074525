// The headless front end (--headless, with --replay): the game's threads without a
// window or a terminal; nothing is drawn and no key is read from the system, so it runs
// wherever the program can start (a build machine, a container, a pipe). This thread
// sleeps until the end, or until SIGTERM, SIGHUP, SIGINT or SIGQUIT asks for the orderly
// stop.
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_builder.h"
#include "runtime/platform/platform.h"
#include "runtime/startup/front_end.h"

namespace {
bool headless_can_run(const front_end_start&, front_end_refusal*) {
    return true;
}

// Without a display no key is held and no lock is on.
int no_keys_held(platform_key_state_id) {
    return 0;
}

[[noreturn]] void headless_run(const front_end_start& start) {
    frame_pixels_wanted.store(0);  // nothing is shown
    platform_key_state_override = no_keys_held;
    platform_fine_waits();
    runtime_start_threads(start.routine);
    for (;;) {
        platform_wake_wait(window_wake, -1, -1);
        if (platform_stop_signal_taken()) request_program_stop();
    }
}
}  // namespace

extern const front_end front_end_headless = {
    "headless", "--headless", nullptr, nullptr, nullptr, false, headless_can_run, headless_run,
};
