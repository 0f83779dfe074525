// Codes the X11 layer and the runtime share: the kinds of window event reported through
// platform_window_event_hook and the key codes of the keys the windowing library does
// not deliver (Pause, Break).
#pragma once

enum window_event_kind : int {
    window_event_close = 1,           // the window manager asks to close the window
    window_event_key = 2,             // a key `code` went down (direction +1) or up (-1)
    window_event_mouse_relative = 3,  // raw relative mouse motion (never switched on here)
};

enum : int {
    key_code_pause = 100019,
    key_code_break = 100318,  // Ctrl+Pause
};
