// Keyboard services of the Win32 window: the lock and modifier states (from the keyboard
// state the window thread notes with each key message, else GetKeyboardState's per-key
// answer) and the key event being dispatched, handed to the runtime through
// platform_window.h. Depends on user32.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "runtime/platform/event_codes.h"
#include "runtime/platform/platform.h"
#include "runtime/frontends/win32_window/platform_win32.h"
#include "runtime/platform/platform_window.h"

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

namespace {
// As under X: the modifiers of the key message being dispatched and, with Ctrl, the
// key's own character.
int win32_key_event_plain_character() {
    return dispatching_plain_character;
}
int win32_key_event_modifiers() {
    return dispatching_modifiers;
}
}  // namespace

namespace {
int virtual_key_of(platform_key_state_id id) {
    switch (id) {
        case pk_scroll_lock:
            return VK_SCROLL;
        case pk_caps_lock:
            return VK_CAPITAL;
        case pk_num_lock:
            return VK_NUMLOCK;
        case pk_left_shift:
            return VK_LSHIFT;
        case pk_right_shift:
            return VK_RSHIFT;
        case pk_left_ctrl:
            return VK_LCONTROL;
        case pk_right_ctrl:
            return VK_RCONTROL;
        case pk_left_alt:
            return VK_LMENU;
        case pk_right_alt:
            return VK_RMENU;
        default:
            return 0;
    }
}
bool is_lock(platform_key_state_id id) {
    return id == pk_scroll_lock || id == pk_caps_lock || id == pk_num_lock;
}

// Bit `id` set when that state is on, bit 31 once a state has been noted (the ids are
// fewer than 31).
constexpr uint32_t noted_bit = 1u << 31;
std::atomic<uint32_t> noted_states{0};
}  // namespace

int platform_win32_key_state_from(const unsigned char state[256], platform_key_state_id id) {
    const int virtual_key = virtual_key_of(id);
    if (virtual_key == 0) return 0;
    return (state[virtual_key] & (is_lock(id) ? 0x01 : 0x80)) != 0 ? 1 : 0;
}

void platform_win32_note_keyboard_state(const unsigned char state[256]) {
    uint32_t bits = noted_bit;
    for (int id = 0; id < pk_count; id++)
        if (platform_win32_key_state_from(state, static_cast<platform_key_state_id>(id)) != 0)
            bits |= 1u << id;
    noted_states.store(bits);
}

// GetKeyState answers as of the key messages the calling thread has taken from its
// queue; a thread without a window sees the state the system had when it last looked.
namespace {
int win32_key_state(platform_key_state_id id) {
    const uint32_t noted = noted_states.load();
    if ((noted & noted_bit) != 0) return id >= 0 && id < pk_count ? static_cast<int>((noted >> id) & 1) : 0;
    const int virtual_key = virtual_key_of(id);
    if (virtual_key == 0) return 0;
    return is_lock(id) ? toggled(virtual_key) : held(virtual_key);
}
}  // namespace

// Lock changes arrive as window messages, not on a descriptor: no key_state_fd.
void platform_win32_install_keys() {
    window_keys = {win32_key_state, nullptr, win32_key_event_plain_character, win32_key_event_modifiers};
}
