// The lock and modifier states on Windows: answered from the keyboard state the window
// thread noted with its last key message, on every thread, without asking the system.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "runtime/platform/platform.h"
#include "runtime/frontends/win32_window/platform_win32.h"

namespace {
struct state_case {
    int virtual_key;
    unsigned char value;
    platform_key_state_id id;
    int expected;
};

// Locks count when toggled (bit 0), modifiers when held (bit 7); the other bit is no answer.
const state_case cases[] = {
    {VK_SCROLL, 0x01, pk_scroll_lock, 1}, {VK_SCROLL, 0x80, pk_scroll_lock, 0},
    {VK_CAPITAL, 0x01, pk_caps_lock, 1},  {VK_CAPITAL, 0x80, pk_caps_lock, 0},
    {VK_NUMLOCK, 0x81, pk_num_lock, 1},   {VK_NUMLOCK, 0x00, pk_num_lock, 0},
    {VK_LSHIFT, 0x80, pk_left_shift, 1},  {VK_LSHIFT, 0x01, pk_left_shift, 0},
    {VK_RSHIFT, 0x80, pk_right_shift, 1}, {VK_LSHIFT, 0x80, pk_right_shift, 0},
    {VK_LCONTROL, 0x80, pk_left_ctrl, 1}, {VK_RCONTROL, 0x80, pk_right_ctrl, 1},
    {VK_RCONTROL, 0x80, pk_left_ctrl, 0}, {VK_LMENU, 0x80, pk_left_alt, 1},
    {VK_RMENU, 0x80, pk_right_alt, 1},    {VK_MENU, 0x80, pk_right_alt, 0},
};

TEST(keys_win32, each_state_is_read_from_its_own_key_and_bit) {
    for (const state_case& c : cases) {
        unsigned char state[256] = {};
        state[c.virtual_key] = c.value;
        EXPECT_EQ(platform_win32_key_state_from(state, c.id), c.expected)
            << "virtual key " << c.virtual_key << " byte " << int(c.value) << " id " << c.id;
    }
}

TEST(keys_win32, the_noted_state_answers_on_other_threads) {
    platform_win32_install_keys();
    for (const state_case& c : cases) {
        unsigned char state[256] = {};
        state[c.virtual_key] = c.value;
        platform_win32_note_keyboard_state(state);
        int answer = -1;
        std::thread other([&] { answer = platform_key_state(c.id); });
        other.join();
        EXPECT_EQ(answer, c.expected) << "virtual key " << c.virtual_key << " id " << c.id;
        EXPECT_EQ(platform_key_state(c.id), c.expected);
    }
    // A later note replaces the whole of the earlier one.
    unsigned char all_on[256] = {};
    all_on[VK_CAPITAL] = 0x01;
    all_on[VK_LSHIFT] = 0x80;
    platform_win32_note_keyboard_state(all_on);
    unsigned char none[256] = {};
    platform_win32_note_keyboard_state(none);
    for (int id = 0; id < pk_count; id++)
        EXPECT_EQ(platform_key_state(static_cast<platform_key_state_id>(id)), 0);
}
}  // namespace
