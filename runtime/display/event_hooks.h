// Events the windowing library does not deliver through its callbacks, reported by the
// X11 layer: the close request and the Pause and Break keys.
#pragma once

// kind 1: close request (sets bit 0 of close_requests; the window stays).
// kind 2: key `code` (100019 Pause, 100318 Break) down (direction > 0) or up.
// kind 3: raw relative mouse motion (not switched on by this program).
// Returns 0 when handled, -1 for any other kind or key code.
int window_event_hook(int kind, int code, int direction);
// The same with the shape of platform_window_event_hook (platform_x11.h).
void window_event_report(int kind, int code, int direction);
