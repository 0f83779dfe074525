// Events the windowing library does not deliver through its callbacks, reported by the
// X11 layer: the close request and the Pause and Break keys.
#pragma once

// window_event_kind (event_codes.h): a close request sets bit 0 of close_requests (the
// window stays); key_code_pause and key_code_break go down (direction > 0) or up; raw
// relative mouse motion is dropped (not switched on by this program).
// Returns 0 when handled, -1 for any other kind or key code.
int window_event_hook(int kind, int code, int direction);
// The same with the shape of platform_window_event_hook (platform_window.h).
void window_event_report(int kind, int code, int direction);
