// What a window front end hands the runtime, under names of no window system: the key
// event being dispatched and the lock and modifier states (installed at start-up by the
// front end that owns the keys), and the hooks through which it reports what its
// windowing library does not deliver. The common libraries link no window system: until
// a front end installs its answers, no key is held, no lock is on and no key event is
// being dispatched.
#pragma once

#include "runtime/platform/platform.h"

// A window front end's answers (each may be null: the neutral answer above).
struct platform_window_keys {
    // platform_key_state's answer (lock keys 1 when on, modifiers 1 when held)
    int (*key_state)(platform_key_state_id id);
    // the descriptor on which the calling thread's lock-state changes arrive, -1 for none
    int (*key_state_fd)();
    // the key event being dispatched on the window thread: the character the key gives
    // without Ctrl (-1 without Ctrl or for none), and its modifiers (bit 0 Shift, bit 1
    // Ctrl, bit 2 Alt; -1 when no key event has been seen on this thread)
    int (*key_event_plain_character)();
    int (*key_event_modifiers)();
};
// Set once by the window front end before the runtime's threads start.
extern platform_window_keys window_keys;

// The key event's plain character and modifiers, as above.
int platform_key_event_plain_character();
int platform_key_event_modifiers();

// Set by the runtime at start-up so a front end can report events its windowing library
// does not deliver, without the front end depending on the runtime. kind and code:
// event_codes.h; direction +1 down, -1 up.
extern void (*platform_window_event_hook)(int kind, int code, int direction);
// Called when the program window gains (1) or loses (0) the keyboard focus: keys
// pressed or released while another window has it never reach the window.
extern void (*platform_window_focus_hook)(int focused);
