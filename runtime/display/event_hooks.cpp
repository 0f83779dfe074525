#include "runtime/display/event_hooks.h"

#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"

namespace {
constexpr int pause_key_code = 100019;
constexpr int break_key_code = 100318;
}  // namespace

int window_event_hook(int kind, int code, int direction) {
    switch (kind) {
        case 1:
            close_requests.fetch_or(1);
            wake_frame_thread();
            return 0;
        case 2:
            if (code != pause_key_code && code != break_key_code) return -1;
            if (direction > 0)
                key_press(code);
            else
                key_release(code);
            return 0;
        case 3:
            // Relative mouse motion feeds mouse polling, which this program never enables.
            return 0;
        default:
            return -1;
    }
}

void window_event_report(int kind, int code, int direction) {
    window_event_hook(kind, code, direction);
}
