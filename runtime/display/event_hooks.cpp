/*
 * Routes window events into shared state: a close request becomes a flag bit and a wake-up, Pause
 * and Break become key presses or releases.
 */
#include "runtime/display/event_hooks.h"

#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/platform/event_codes.h"

int window_event_hook(int kind, int code, int direction) {
    switch (kind) {
        case window_event_close:
            // Set before the wake-up so the woken thread can see it; the other bits stay as they
            // were.
            close_requests.fetch_or(1);
            wake_frame_thread();
            return 0;
        case window_event_key:
            if (code != key_code_pause && code != key_code_break) return -1;
            // A direction of 0 counts as a release.
            if (direction > 0)
                key_press(code);
            else
                key_release(code);
            return 0;
        case window_event_mouse_relative:
            // Relative mouse motion feeds mouse polling, which this program never enables.
            return 0;
        default:
            return -1;
    }
}

void window_event_report(int kind, int code, int direction) {
    // The 0 or -1 result is dropped here.
    window_event_hook(kind, code, direction);
}
