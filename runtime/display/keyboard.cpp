// Key events from the window layer: the held-keys list, the keys with a built-in
// meaning (Break, Alt+F4, Pause, Alt+Enter), the BIOS-style queue in low memory and
// the keyboard flag bytes. Runs on window_thread (callbacks) and frame_thread (lock
// states); the queue is read by read_key on game_thread (keyboard_read.cpp).
#include "runtime/display/keyboard.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "runtime/control/low_memory.h"
#include "runtime/control/replay.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/key_translation.h"
#include "runtime/display/keyboard_queue.h"
#include "runtime/platform/event_codes.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_window.h"

std::atomic<int> key_wake{0};

namespace {
void store_keyboard_flags();
}  // namespace

namespace {
// Key codes without a character or extended code of their own.
enum : int32_t {
    code_pause = key_code_pause,
    code_num_lock_on = 100300,
    code_caps_lock_on = 100301,
    code_scroll_lock_key = 100302,
    code_right_shift = 100303,
    code_left_shift = 100304,
    code_right_ctrl = 100305,
    code_left_ctrl = 100306,
    code_right_alt = 100307,
    code_left_alt = 100308,
    code_ctrl_scroll_lock = 100296,
    code_sys_req = 100317,
    code_break = key_code_break,
    code_scroll_lock_on = 200011,
    code_insert_mode = 200012,
    code_char_zero = 200013,
    code_insert = 0x5200,
    code_f4 = 0x3E00,
    code_escape = 27,
};

// The held keys and the on-states. Two threads change it (window_thread and
// frame_thread), and it can move when it grows: every operation holds the lock.
std::mutex keys_mutex;
std::vector<int32_t> keys_down;

bool contains_locked(int32_t k) {
    return std::find(keys_down.begin(), keys_down.end(), k) != keys_down.end();
}

void add_locked(int32_t k) {
    if (!contains_locked(k)) keys_down.push_back(k);
}

void remove_locked(int32_t k) {
    auto it = std::find(keys_down.begin(), keys_down.end(), k);
    if (it != keys_down.end()) keys_down.erase(it);
}

// The code that stands for the same key on the keypad (or the keypad key without Num
// Lock for a navigation code); 0 when there is none.
int32_t keypad_twin(int32_t k) {
    switch (k) {
        case 13:
            return 100271;
        case '*':
            return 100268;
        case '+':
            return 100270;
        case '-':
            return 100269;
        case '.':
            return 100266;
        case '/':
            return 100267;
        default:
            break;
    }
    if (k >= '0' && k <= '9') return 100256 + (k - '0');
    if (k >= 0 && k <= 65535 && (k & 0xFF) == 0) {
        switch (k >> 8) {
            case 0x52:
                return 200000;
            case 0x4F:
                return 200001;
            case 0x50:
                return 200002;
            case 0x51:
                return 200003;
            case 0x4B:
                return 200004;
            case 0x4C:
                return 200005;
            case 0x4D:
                return 200006;
            case 0x47:
                return 200007;
            case 0x48:
                return 200008;
            case 0x49:
                return 200009;
            case 0x53:
                return 200010;
            default:
                break;
        }
    }
    return 0;
}

bool is_down_locked(int32_t k) {
    if (contains_locked(k)) return true;
    int32_t twin = keypad_twin(k);
    return twin != 0 && contains_locked(twin);
}

bool is_down(int32_t k) {
    std::lock_guard<std::mutex> lock(keys_mutex);
    return is_down_locked(k);
}

void add_key(int32_t k) {
    std::lock_guard<std::mutex> lock(keys_mutex);
    add_locked(k);
}

void remove_key(int32_t k) {
    std::lock_guard<std::mutex> lock(keys_mutex);
    remove_locked(k);
}

// Adds the state when absent, removes it when present.
void toggle_key(int32_t k) {
    std::lock_guard<std::mutex> lock(keys_mutex);
    if (contains_locked(k))
        remove_locked(k);
    else
        add_locked(k);
}

struct held_modifiers {
    bool shift, ctrl, alt;
};

held_modifiers modifiers_held() {
    std::lock_guard<std::mutex> lock(keys_mutex);
    return {contains_locked(code_right_shift) || contains_locked(code_left_shift),
            contains_locked(code_right_ctrl) || contains_locked(code_left_ctrl),
            contains_locked(code_right_alt) || contains_locked(code_left_alt)};
}

void store_flag_byte(size_t offset, uint8_t value) {
    std::atomic_ref<uint8_t>(low_memory[offset]).store(value, std::memory_order_relaxed);
}

bool is_shift_ctrl_alt_or_lock(int32_t k) {
    return (k >= code_right_shift && k <= code_left_alt) || k == code_num_lock_on || k == code_caps_lock_on;
}

void stop_or_request_close(int close_bit) {
    if (program_handles_close.load())
        close_requests.fetch_or(close_bit);
    else
        request_program_stop();
}

void queue_key(int32_t k, bool insert_was_down, bool scroll_key_was_down) {
    if (k == code_char_zero) k = 0;
    held_modifiers held = modifiers_held();
    bool keypad_digit = false;
    if ((k < 0 || k > 255) && key_translation_row(k, &keypad_digit) < 0) {
        // Modifiers and lock states only change the flag bytes.
        if (is_shift_ctrl_alt_or_lock(k)) {
            update_keyboard_flags();
        } else if (k == code_scroll_lock_key && !scroll_key_was_down) {
            toggle_key(code_scroll_lock_on);
            update_keyboard_flags();
        }
        return;
    }
    if (k == code_insert && !insert_was_down && !held.shift && !held.ctrl && !held.alt) {
        toggle_key(code_insert_mode);
        update_keyboard_flags();
    }
    key_entry entry{};
    if (translate_key(k, held.shift, held.ctrl, held.alt, &entry)) key_buffer_append(entry);
}

void key_wake_signal() {
    key_wake.store(1);
    key_buffer_notify();
}

// The modifiers of the key event being delivered, as the windowing library reports
// them; the held keys stand in when no event from the window system is at hand.
held_modifiers event_modifiers() {
    int bits = platform_key_event_modifiers();
    if (bits < 0) return modifiers_held();
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// The Ctrl adjustment: a Ctrl key is passed on as the key itself (Ctrl+A, which arrives
// as 1, as "a"), so the Ctrl column of the table gives its code with the key's scan
// code. The window system names the key when it can; otherwise the control code is
// mapped back.
int32_t character_key_code(unsigned char raw) {
    int32_t key = raw & 255;
    held_modifiers held = event_modifiers();
    if (held.ctrl) {
        int plain = platform_key_event_plain_character();
        if (plain >= 0) {
            key = plain;
        } else if (key == 10) {
            key = 13;
        } else if (key >= 1 && key <= 26) {
            key += held.shift ? 64 : 96;
        }
    }
    if (key == 127) key = 0x5300;
    return key;
}

int32_t special_key_code(int key) {
    if (key >= 1 && key <= 10) return 0x3B00 + (key - 1) * 0x100;
    switch (key) {
        case 11:
            return 0x8500;
        case 12:
            return 0x8600;
        case 100:
            return 0x4B00;
        case 101:
            return 0x4800;
        case 102:
            return 0x4D00;
        case 103:
            return 0x5000;
        case 104:
            return 0x4900;
        case 105:
            return 0x5100;
        case 106:
            return 0x4700;
        case 107:
            return 0x4F00;
        case 108:
            return 0x5200;
        case 112:
            return code_left_shift;
        case 113:
            return code_right_shift;
        case 114:
            return code_left_ctrl;
        case 115:
            return code_right_ctrl;
        case 116:
            return code_left_alt;
        case 117:
            return code_right_alt;
        default:
            return -1;  // Num Lock, Begin, Delete and unknown keys are ignored
    }
}
}  // namespace

void on_key_down(unsigned char key, int, int) {
    key_press(character_key_code(key));
}
void on_key_up(unsigned char key, int, int) {
    key_release(character_key_code(key));
}

void on_special_down(int key, int, int) {
    int32_t k = special_key_code(key);
    if (k >= 0) key_press(k);
}

void on_special_up(int key, int, int) {
    int32_t k = special_key_code(key);
    if (k >= 0) key_release(k);
}

int key_is_down(int32_t key_code) {
    return is_down(key_code) ? 1 : 0;
}

void update_keyboard_flags() {
    const uint8_t old_first = keyboard_flags_byte(1), old_second = keyboard_flags_byte(2);
    store_keyboard_flags();
    // A game thread waiting for a key may be watching the flag bytes too.
    if (keyboard_flags_byte(1) != old_first || keyboard_flags_byte(2) != old_second) wake_game_thread();
}

namespace {
void store_keyboard_flags() {
    // Computed and stored under the lock so that two threads updating at once cannot
    // leave an older picture of the held keys in the bytes.
    std::lock_guard<std::mutex> lock(keys_mutex);
    auto bit = [](int32_t k, int shift) {
        return static_cast<uint8_t>((is_down_locked(k) ? 1 : 0) << shift);
    };
    uint8_t first =
        bit(code_right_shift, 0) | bit(code_left_shift, 1) |
        static_cast<uint8_t>((is_down_locked(code_right_ctrl) || is_down_locked(code_left_ctrl)) << 2) |
        static_cast<uint8_t>((is_down_locked(code_right_alt) || is_down_locked(code_left_alt)) << 3) |
        bit(code_scroll_lock_on, 4) | bit(code_num_lock_on, 5) | bit(code_caps_lock_on, 6) |
        bit(code_insert_mode, 7);
    uint8_t second = bit(code_left_ctrl, 0) | bit(code_left_alt, 1) | bit(code_sys_req, 2) |
                     bit(code_pause, 3) | bit(code_scroll_lock_key, 4) | bit(code_insert, 7);
    store_flag_byte(bios_keyboard_flags_offset, first);
    store_flag_byte(bios_keyboard_flags_offset + 1, second);
}
}  // namespace

uint8_t keyboard_flags_byte(int which) {
    return std::atomic_ref<uint8_t>(low_memory[bios_keyboard_flags_offset + (which == 2 ? 1 : 0)])
        .load(std::memory_order_relaxed);
}

void key_press(int32_t k) {
    if (k == 0) k = code_char_zero;
    bool insert_was_down = is_down(code_insert);
    bool scroll_key_was_down = is_down(code_scroll_lock_key);
    add_key(k);
    held_modifiers held = modifiers_held();
    if (k == code_break || ((k == code_scroll_lock_key || k == code_ctrl_scroll_lock) && held.ctrl)) {
        stop_or_request_close(2);
    } else if (k == code_f4 && held.alt) {
        stop_or_request_close(1);
    } else if (replay_mode == replay_playing) {
        // A replay takes no key from the keyboard; Esc ends it.
        if (k == code_escape) request_program_stop();
        return;
    } else if (k == code_pause || (k == code_num_lock_on && held.ctrl)) {
        pause_active.fetch_or(1);
        event_pending.store(1);
    } else if (pause_active.load() & 1) {
        // The key ends the pause and is not queued.
        pause_active.fetch_and(static_cast<uint8_t>(~1u));
    } else if (k == 13 && held.alt) {
        display_mode_alt_enter();
    } else {
        queue_key(k, insert_was_down, scroll_key_was_down);
    }
    key_wake_signal();
}

void key_release(int32_t k) {
    if (k == 0) k = code_char_zero;
    remove_key(k);
    if (is_shift_ctrl_alt_or_lock(k) || k == code_scroll_lock_key || k == code_insert)
        update_keyboard_flags();
}

void keyboard_startup() {
    {
        std::lock_guard<std::mutex> lock(keys_mutex);
        keys_down.clear();
    }
    key_buffer_clear();
    if (platform_key_state(pk_scroll_lock)) add_key(code_scroll_lock_on);
    // The Scroll Lock key itself cannot be asked for here; it is never held at start-up
    // in practice, and its toggle state above is what the flags show.
    struct held_key {
        platform_key_state_id id;
        int32_t code;
    };
    const held_key held_keys[] = {
        {pk_left_shift, code_left_shift}, {pk_right_shift, code_right_shift}, {pk_left_ctrl, code_left_ctrl},
        {pk_right_ctrl, code_right_ctrl}, {pk_left_alt, code_left_alt},       {pk_right_alt, code_right_alt},
    };
    for (const held_key& h : held_keys)
        if (platform_key_state(h.id)) key_press(h.code);
    if (platform_key_state(pk_caps_lock)) key_press(code_caps_lock_on);
    if (platform_key_state(pk_num_lock)) key_press(code_num_lock_on);
    update_keyboard_flags();
    key_buffer_clear();
}

void check_lock_keys() {
    bool scroll_on = platform_key_state(pk_scroll_lock) != 0;
    if (scroll_on != is_down(code_scroll_lock_on)) {
        if (scroll_on)
            add_key(code_scroll_lock_on);
        else
            remove_key(code_scroll_lock_on);
        update_keyboard_flags();
    }
    const struct {
        platform_key_state_id id;
        int32_t code;
    } locks[] = {{pk_caps_lock, code_caps_lock_on}, {pk_num_lock, code_num_lock_on}};
    for (const auto& lock_key : locks) {
        bool on = platform_key_state(lock_key.id) != 0;
        bool down = is_down(lock_key.code);
        if (on == down) continue;
        if (down)
            key_release(lock_key.code);
        else
            key_press(lock_key.code);
        update_keyboard_flags();
    }
}

void keyboard_focus_changed(int focused) {
    if (!focused) {
        std::vector<int32_t> held;
        {
            std::lock_guard<std::mutex> lock(keys_mutex);
            held = keys_down;
        }
        for (int32_t k : held) {
            bool on_state = k == code_num_lock_on || k == code_caps_lock_on || k == code_scroll_lock_on ||
                            k == code_insert_mode;
            if (!on_state) key_release(k);
        }
        update_keyboard_flags();
        return;
    }
    // Not key presses: nothing is queued and a waiting wait_key goes on waiting.
    const struct {
        platform_key_state_id id;
        int32_t code;
    } modifiers[] = {
        {pk_left_shift, code_left_shift}, {pk_right_shift, code_right_shift}, {pk_left_ctrl, code_left_ctrl},
        {pk_right_ctrl, code_right_ctrl}, {pk_left_alt, code_left_alt},       {pk_right_alt, code_right_alt},
    };
    for (const auto& m : modifiers) {
        if (platform_key_state(m.id))
            add_key(m.code);
        else
            remove_key(m.code);
    }
    update_keyboard_flags();
}
