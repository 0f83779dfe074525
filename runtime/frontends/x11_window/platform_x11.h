// The X11 window front end's system services (x11_window.cpp, x11_keys.cpp), used by
// its window code (window_x11.cpp) and nowhere outside this folder.
#pragma once

#include <cstdint>

// Called by the window layer right after the freeglut window exists and its GL context
// is current on the window thread: installs the close-request filter (x11_window.cpp)
// and the key-event hooks (x11_keys.cpp). The window layer sets the size hints itself
// (platform_x11_fix_window_size) according to whether the window may be resized.
void platform_x11_window_created();
// The X window id of the program window (0 before platform_x11_window_created).
unsigned long platform_x11_window_id();
// Part of the above owned by the keyboard side: XNextEvent wrapper for Pause/Break,
// detectable auto-repeat.
void platform_x11_keys_window_created();

struct platform_wake;
// Window thread, between two rounds of the windowing library's event handling: returns
// at once when events are queued, else sleeps until the X connection has input or
// `wake` is signalled.
void platform_x11_wait_for_events(platform_wake* wake);

// Window size hints: fixed 640x400 (not resizable) or free (full screen).
void platform_x11_fix_window_size(int width, int height);
void platform_x11_free_window_size();

// Hands the runtime the X11 layer's lock and modifier states and the key event being
// dispatched (platform_window.h); before it, the runtime reads every key as up.
void platform_x11_install_keys();

// How an X display answered the start-up check.
enum platform_display_answer {
    display_answer_usable,    // opened, and it has GLX
    display_answer_unusable,  // no server there, refused, or no GLX
    display_answer_silent,    // no answer within the limit (a server that accepts and never
                              // replies, such as a dead SSH X forwarding)
};
// The longest the start-up check waits for a display to answer.
enum : int { display_answer_limit_ms = 3000 };
// Checks the X display `display_name` (null: $DISPLAY). Xlib waits for a server's reply
// without any limit, so the check runs on a thread of its own and is given up after
// `limit_ms`; a thread given up on stays blocked, and no other Xlib call may be made in
// the process after that answer. `dpi`, when given, gets the display's Xft.dpi (0 when
// unset), read on the same connection so start-up opens the display only once before
// the window.
platform_display_answer platform_display_check(const char* display_name, int limit_ms, int* dpi = nullptr);
