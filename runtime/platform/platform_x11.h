// X11-specific services of the window layer (implemented in x11_*.cpp).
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

// Set by the runtime at start-up so the X11 layer can report events the windowing
// library does not deliver, without the platform depending on the runtime. Not in the
// `platform` table: these carry reports up from the platform, they replace no service.
// kind and code: event_codes.h; direction +1 down, -1 up.
extern void (*platform_window_event_hook)(int kind, int code, int direction);
// Called when the program window gains (1) or loses (0) the keyboard focus: keys
// pressed or released while another window has it never reach the window.
extern void (*platform_window_focus_hook)(int focused);

struct platform_wake;
// Window thread, between two rounds of the windowing library's event handling: returns
// at once when events are queued, else sleeps until the X connection has input or
// `wake` is signalled.
void platform_x11_wait_for_events(platform_wake* wake);

// Showing part of the back buffer (GLX_MESA_copy_sub_buffer), window thread with the GL
// context current. Whether the GL offers it: checked once, at the first question.
bool platform_x11_can_copy_sub_buffer();
// Copies the rectangle x, y, width, height of the back buffer (GL window coordinates: y
// counts from the bottom) into the window, after finishing the drawing before it. The
// back buffer keeps its contents, unlike after a swap. False when the GL does not offer it.
bool platform_x11_copy_sub_buffer(int x, int y, int width, int height);
// How many pictures put into the window the server has refused so far (a copy that no
// longer fit a window resized meanwhile). Such an error is not fatal: the renderer draws
// the picture whole again.
unsigned platform_x11_refused_pictures();
// The renderer saw no refusal of the picture before the one it now draws: the count of
// refusals in a row starts again. The third refusal in a row is not counted above but
// goes to the error handler installed before (Xlib's default ends the program).
void platform_x11_picture_not_refused();
// How many Expose events of the program window have been read so far (the window
// system asks for a redraw), counted as the events are read from the connection.
unsigned platform_x11_exposures();

// Window size hints: fixed 640x400 (not resizable) or free (full screen).
void platform_x11_fix_window_size(int width, int height);
void platform_x11_free_window_size();

// While the window thread dispatches a key event with Ctrl held: the character the key
// gives without Ctrl (under X the character callback gets Ctrl's control code, which
// for Return, Backspace, Tab and the digit keys names another key). -1 without Ctrl,
// for a key without a character, or without a display.
int platform_x11_key_event_plain_character();
// Modifiers of that key event as freeglut reports them (bit 0 Shift, bit 1 Ctrl, bit 2
// Alt), or -1 when no key event from the server has been seen on this thread.
int platform_x11_key_event_modifiers();
