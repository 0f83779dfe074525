// The neutral answers of platform_window.h and the dispatch to what a window front end
// installed. No system headers: every target builds it.
#include "runtime/platform/platform_window.h"

platform_window_keys window_keys = {nullptr, nullptr, nullptr, nullptr};
int (*platform_key_state_override)(platform_key_state_id id) = nullptr;
void (*platform_window_event_hook)(int kind, int code, int direction) = nullptr;
void (*platform_window_focus_hook)(int focused) = nullptr;

int platform_key_state(platform_key_state_id id) {
    if (platform_key_state_override) return platform_key_state_override(id);
    return window_keys.key_state ? window_keys.key_state(id) : 0;
}

int platform_key_state_fd() {
    if (platform_key_state_override || !window_keys.key_state_fd) return -1;
    return window_keys.key_state_fd();
}

int platform_key_event_plain_character() {
    return window_keys.key_event_plain_character ? window_keys.key_event_plain_character() : -1;
}

int platform_key_event_modifiers() {
    return window_keys.key_event_modifiers ? window_keys.key_event_modifiers() : -1;
}
