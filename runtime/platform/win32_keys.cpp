// Keyboard services on Windows: the lock and modifier states (GetKeyState), and the
// reports the window layer sends up to the runtime (close requests, keys, the focus).
// Depends on user32.
#include <windows.h>

#include "runtime/platform/event_codes.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_win32.h"
#include "runtime/platform/platform_x11.h"

void (*platform_window_event_hook)(int kind, int code, int direction) = nullptr;
void (*platform_window_focus_hook)(int focused) = nullptr;
int (*platform_key_state_override)(platform_key_state_id id) = nullptr;

namespace {
int toggled(int virtual_key) {
    return (GetKeyState(virtual_key) & 0x0001) != 0 ? 1 : 0;
}
int held(int virtual_key) {
    return (GetKeyState(virtual_key) & 0x8000) != 0 ? 1 : 0;
}

// The key event the window thread is handing to the runtime (win32_window.cpp).
thread_local int dispatching_plain_character = -1;
thread_local int dispatching_modifiers = -1;
}  // namespace

void platform_win32_set_dispatching_key(int plain_character, int modifiers) {
    dispatching_plain_character = plain_character;
    dispatching_modifiers = modifiers;
}

// As under X: the modifiers of the key message being dispatched and, with Ctrl, the
// key's own character.
int platform_x11_key_event_plain_character() {
    return dispatching_plain_character;
}
int platform_x11_key_event_modifiers() {
    return dispatching_modifiers;
}

// Lock changes arrive as window messages, not on a descriptor.
int platform_key_state_fd() {
    return -1;
}

// GetKeyState answers as of the key messages the calling thread has taken from its
// queue; a thread without a window sees the state the system had when it last looked.
int platform_key_state(platform_key_state_id id) {
    if (platform_key_state_override) return platform_key_state_override(id);
    switch (id) {
        case pk_scroll_lock:
            return toggled(VK_SCROLL);
        case pk_caps_lock:
            return toggled(VK_CAPITAL);
        case pk_num_lock:
            return toggled(VK_NUMLOCK);
        case pk_left_shift:
            return held(VK_LSHIFT);
        case pk_right_shift:
            return held(VK_RSHIFT);
        case pk_left_ctrl:
            return held(VK_LCONTROL);
        case pk_right_ctrl:
            return held(VK_RCONTROL);
        case pk_left_alt:
            return held(VK_LMENU);
        case pk_right_alt:
            return held(VK_RMENU);
        default:
            return 0;
    }
}
