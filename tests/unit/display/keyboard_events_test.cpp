// Key events from the window callbacks to queue entries, held keys, flag bytes and
// the keys with a built-in meaning.
#include <string>
#include <vector>

#include "runtime/display/keyboard_queue.h"
#include "tests/unit/display/keyboard_fixture.h"

namespace {
// The first four kinds go through the window callbacks, while press and release call the key
// bookkeeping directly with the program's own key codes.
enum action_kind { char_down, char_up, special_down, special_up, press, release };
// The meaning of value depends on kind: a character for the char kinds, a freeglut special number
// for the special kinds, and a key code such as 100306 (left Ctrl) for press and release.
struct action {
    action_kind kind;
    int32_t value;
};

// Shorthands for the callbacks freeglut makes.
action cd(int32_t c) {
    return {char_down, c};
}
action cu(int32_t c) {
    return {char_up, c};
}
action sd(int32_t k) {
    return {special_down, k};
}
action su(int32_t k) {
    return {special_up, k};
}
action kp(int32_t k) {
    return {press, k};
}
action kr(int32_t k) {
    return {release, k};
}

// freeglut's special key numbers
enum : int32_t {
    glut_f1 = 1,
    glut_f4 = 4,
    glut_f11 = 11,
    glut_f12 = 12,
    glut_left = 100,
    glut_up = 101,
    glut_insert = 108,
    glut_num_lock = 109,
    glut_begin = 110,
    // The tables expect this special number to be ignored; the Delete key comes in as character
    // 127 instead and gives the entry (0, 0x53).
    glut_delete = 111,
    glut_shift_l = 112,
    glut_shift_r = 113,
    glut_ctrl_l = 114,
    glut_ctrl_r = 115,
    glut_alt_l = 116,
    glut_alt_r = 117,
};

// Plays the actions in order and releases nothing by itself, so a key pressed without a matching
// release is still held when the caller checks the result.
void run(const std::vector<action>& actions) {
    for (const action& a : actions) {
        switch (a.kind) {
            case char_down:
                // Characters above 127, such as the 200 in the table, must reach the callback as
                // unsigned values.
                on_key_down(static_cast<unsigned char>(a.value), 0, 0);
                break;
            case char_up:
                on_key_up(static_cast<unsigned char>(a.value), 0, 0);
                break;
            case special_down:
                on_special_down(a.value, 0, 0);
                break;
            case special_up:
                on_special_up(a.value, 0, 0);
                break;
            case press:
                // Key codes go in at full width, since a value such as 100306 would not survive
                // the cast used for characters.
                key_press(a.value);
                break;
            case release:
                key_release(a.value);
                break;
        }
    }
}

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits and underscores. An expected entry is a character followed by a scan
// code, with character 0 for keys that have none: "a" gives (0x61, 0x1E), F1 gives (0, 0x3B).
struct queue_case {
    std::string name;
    std::vector<action> actions;
    std::vector<key_entry> expected;
};

class queue_entries : public keyboard_test, public ::testing::WithParamInterface<queue_case> {};

// Comparing whole vectors checks number and order too, so a row with an empty list proves that
// nothing was queued. The table also pins how Ctrl tells two keys apart: with Ctrl held, character
// 10 is Enter (scan code 0x1C) and character 13 is M (0x32).
TEST_P(queue_entries, give_the_bios_entry) {
    run(GetParam().actions);
    EXPECT_EQ(queued_entries(), GetParam().expected);
}

// clang-format off
const queue_case queue_cases[] = {
    {"a", {cd('a'), cu('a')}, {{0x61, 0x1E}}},
    {"shift_a", {sd(glut_shift_l), cd('A'), cu('A'), su(glut_shift_l)}, {{0x41, 0x1E}}},
    {"ctrl_a", {sd(glut_ctrl_l), cd(1), cu(1), su(glut_ctrl_l)}, {{1, 0x1E}}},
    {"ctrl_shift_a", {sd(glut_ctrl_r), sd(glut_shift_r), cd(1)}, {{1, 0x1E}}},
    {"alt_a", {sd(glut_alt_l), cd('a')}, {{0, 0x1E}}},
    {"right_alt_z", {sd(glut_alt_r), cd('z')}, {{0, 0x2C}}},
    {"enter", {cd(13), cu(13)}, {{13, 0x1C}}},
    {"ctrl_enter_arrives_as_10", {sd(glut_ctrl_l), cd(10)}, {{10, 0x1C}}},
    {"ctrl_m_arrives_as_13", {sd(glut_ctrl_l), cd(13)}, {{13, 0x32}}},
    {"f1", {sd(glut_f1), su(glut_f1)}, {{0, 0x3B}}},
    {"shift_f1", {sd(glut_shift_l), sd(glut_f1)}, {{0, 0x54}}},
    {"ctrl_f1", {sd(glut_ctrl_l), sd(glut_f1)}, {{0, 0x5E}}},
    {"alt_f1", {sd(glut_alt_l), sd(glut_f1)}, {{0, 0x68}}},
    {"f11_and_shift_f11", {sd(glut_f11), su(glut_f11), sd(glut_shift_l), sd(glut_f11)}, {{0, 0x85}, {0, 0x85}}},
    {"ctrl_f12", {sd(glut_ctrl_l), sd(glut_f12)}, {{0, 0x8A}}},
    {"up_and_ctrl_left", {sd(glut_up), su(glut_up), sd(glut_ctrl_r), sd(glut_left)}, {{0, 0x48}, {0, 0x73}}},
    {"delete_arrives_as_127", {cd(127), cu(127)}, {{0, 0x53}}},
    {"insert", {sd(glut_insert)}, {{0, 0x52}}},
    {"shift_tab", {sd(glut_shift_l), cd(9)}, {{0, 0x0F}}},
    {"tab", {cd(9)}, {{9, 0x0F}}},
    {"ctrl_tab", {kp(100306), kp(9)}, {{0, 0x94}}},
    {"backspace", {cd(8)}, {{8, 0x0E}}},
    {"esc", {cd(27)}, {{27, 0x01}}},
    {"character_0", {cd(0), cu(0)}, {{0, 0}}},
    {"character_without_scan_code_ignores_alt", {sd(glut_alt_l), cd(200)}, {{200, 0}}},
    {"ctrl_2_and_ctrl_6", {kp(100306), kp('2'), kp('6')}, {{0, 0x03}, {30, 0x07}}},
    {"ctrl_1_queues_nothing", {kp(100306), kp('1')}, {}},
    {"alt_space_queues_nothing", {kp(100308), kp(' ')}, {}},
    {"alt_1_and_alt_0", {kp(100308), kp('1'), kp('0')}, {{0, 0x78}, {0, 0x81}}},
    {"shifted_symbol_shares_scan_code", {kp(100304), kp('!'), kp('?')}, {{'!', 0x02}, {'?', 0x35}}},
    {"ctrl_bracket", {kp(100306), kp('[')}, {{27, 0x1A}}},
    {"keypad_1_with_num_lock", {kp(100257)}, {{'1', 0x4F}}},
    {"keypad_1_with_num_lock_and_shift", {kp(100304), kp(100257)}, {{0, 0x4F}}},
    {"keypad_end_without_num_lock", {kp(200001)}, {{0, 0x4F}}},
    {"keypad_end_with_shift", {kp(100304), kp(200001)}, {{'1', 0x4F}}},
    {"keypad_ctrl_5", {kp(100306), kp(100261)}, {{0, 0x8F}}},
    {"keypad_enter_and_alt", {kp(100271), kp(100308), kp(100271)}, {{13, 0x1C}, {0, 0xA6}}},
    {"keypad_slash", {kp(100267)}, {{'/', 0x35}}},
    {"keypad_5_without_values", {kp(0x4C00)}, {{0, 0x4C}}},
    {"extended_key_without_row", {kp(0x2000)}, {{0, 0x20}}},
    {"modifiers_queue_nothing",
     {sd(glut_shift_l), sd(glut_shift_r), sd(glut_ctrl_l), sd(glut_ctrl_r), sd(glut_alt_l), sd(glut_alt_r)}, {}},
    {"num_lock_begin_delete_specials_ignored", {sd(glut_num_lock), sd(glut_begin), sd(glut_delete)}, {}},
    {"lock_states_queue_nothing", {kp(100300), kp(100301), kp(100302)}, {}},
    {"release_queues_nothing", {cu('a'), su(glut_f1), kr(13)}, {}},
    {"auto_repeat_one_entry_per_press", {cd('q'), cd('q'), cd('q'), cu('q')}, {{'q', 0x10}, {'q', 0x10}, {'q', 0x10}}},
    {"released_shift_no_longer_counts", {sd(glut_shift_l), su(glut_shift_l), sd(glut_f1)}, {{0, 0x3B}}},
    {"alt_beats_ctrl_and_shift", {kp(100304), kp(100306), kp(100308), kp('a')}, {{0, 0x1E}}},
    {"alt_enter_queues_nothing", {sd(glut_alt_l), cd(13)}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(keyboard, queue_entries, ::testing::ValuesIn(queue_cases),
                         [](const ::testing::TestParamInfo<queue_case>& p) { return p.param.name; });

// Character 0 is booked under the code 200013. Press and release must translate it the same way,
// or the key would stay held.
TEST_F(keyboard_test, character_0_is_held_as_its_own_code) {
    on_key_down(0, 0, 0);
    EXPECT_EQ(key_is_down(200013), 1);
    on_key_up(0, 0, 0);
    EXPECT_EQ(key_is_down(200013), 0);
}

// Bit 0x80 means insert mode in the first flag byte and the held Insert key in the second. Three
// presses arrive but the middle one is a repeat, so the mode goes on, stays on, then goes off,
// while the queue gets an entry for each of the three.
TEST_F(keyboard_test, insert_toggles_insert_mode_once_per_press) {
    on_special_down(glut_insert, 0, 0);
    EXPECT_EQ(flags1() & 0x80, 0x80);
    EXPECT_EQ(flags2() & 0x80, 0x80);    // Insert key held
    on_special_down(glut_insert, 0, 0);  // auto-repeat: still held, no second toggle
    EXPECT_EQ(flags1() & 0x80, 0x80);
    on_special_up(glut_insert, 0, 0);
    EXPECT_EQ(flags2() & 0x80, 0);
    on_special_down(glut_insert, 0, 0);
    EXPECT_EQ(flags1() & 0x80, 0);
    EXPECT_EQ(queued_entries(), (std::vector<key_entry>{{0, 0x52}, {0, 0x52}, {0, 0x52}}));
}

// Shift held with Insert blocks the change of mode but not the queue entry, which stays the plain
// (0, 0x52).
TEST_F(keyboard_test, insert_with_a_modifier_does_not_toggle) {
    on_special_down(glut_shift_l, 0, 0);
    on_special_down(glut_insert, 0, 0);
    EXPECT_EQ(flags1() & 0x80, 0);
    EXPECT_EQ(queued_entries(), (std::vector<key_entry>{{0, 0x52}}));
}

// The queue has room for 16 entries of two bytes, but one place stays empty so that a full queue
// differs from an empty one, where head and tail are equal. The 15 presses 'a' to 'o' fill it.
TEST_F(keyboard_test, sixteenth_press_is_dropped) {
    for (int i = 0; i < 15; ++i) key_press('a' + i);
    ASSERT_EQ(queued_entries().size(), 15u);
    // These 36 bytes are the head and tail words (4 bytes) and the 32 bytes of entries, so the
    // comparison shows that the dropped press moved neither pointer and overwrote no entry.
    uint8_t before[0x43E - 0x41A];
    std::copy(low_memory + 0x41A, low_memory + 0x43E, before);
    // Cleared here so that the 1 found below can come from the 'z' press and not from the earlier
    // ones.
    key_wake.store(0);
    key_press('z');
    EXPECT_TRUE(std::equal(before, before + sizeof before, low_memory + 0x41A));
    EXPECT_EQ(key_wake.load(), 1);                                    // the press still wakes a waiter
    EXPECT_EQ(key_is_down('z'), 1);                                   // and still counts as held
    EXPECT_EQ(queued_entries().back(), (key_entry{'a' + 14, 0x18}));  // 'o'
}

TEST_F(keyboard_test, queue_starts_empty_at_bios_offsets) {
    // Gives the start-up an entry to throw away, so that the equal head and tail below are its
    // doing.
    key_press('a');
    keyboard_startup();
    // Head (0x41A) and tail (0x41C) are little-endian words that count from 0x400, so 30 (0x1E)
    // points at the first entry at 0x41E. One press adds two bytes and moves the tail to 32.
    EXPECT_EQ(low_memory[0x41A], 30);
    EXPECT_EQ(low_memory[0x41B], 0);
    EXPECT_EQ(low_memory[0x41C], 30);
    EXPECT_EQ(low_memory[0x41D], 0);
    key_press('a');
    EXPECT_EQ(low_memory[0x41C], 32);
    EXPECT_EQ(low_memory[0x41E], 'a');
    EXPECT_EQ(low_memory[0x41F], 0x1E);
}

// Bit 0 of pause_active is the pause. Releasing the Pause key does not end it; the next key press
// does, and that press is used up: 'b' wakes a waiter but is not queued, while 'c' after it is
// queued as usual.
TEST_F(keyboard_test, pause_then_a_key_queues_neither) {
    key_press(100019);
    EXPECT_EQ(pause_active.load() & 1, 1);
    EXPECT_EQ(event_pending.load(), 1);
    EXPECT_EQ(key_wake.load(), 1);
    key_release(100019);
    key_wake.store(0);
    on_key_down('b', 0, 0);
    EXPECT_EQ(pause_active.load() & 1, 0);
    EXPECT_EQ(key_wake.load(), 1);
    on_key_up('b', 0, 0);
    EXPECT_TRUE(queued_entries().empty());
    on_key_down('c', 0, 0);
    EXPECT_EQ(queued_entries(), (std::vector<key_entry>{{'c', 0x2E}}));
}

// The lock check sees Num Lock go from off to on and treats that as a press of the key, which
// together with a held Ctrl acts like Pause.
TEST_F(keyboard_test, ctrl_with_num_lock_turning_on_pauses) {
    key_press(100306);
    fake_key_states[pk_num_lock] = 1;
    check_lock_keys();
    EXPECT_EQ(pause_active.load() & 1, 1);
    EXPECT_EQ(event_pending.load(), 1);
}

// Expected outcome of a stop key. With handles_close 0 the program is told to stop and no request
// bit is set; with 1 it keeps running and finds a bit in close_requests instead, 2 for Break and 1
// for Alt+F4.
struct stop_case {
    std::string name;
    std::vector<action> actions;
    int handles_close;
    uint8_t stopping;
    int close_bits;
};

class stop_keys : public keyboard_test, public ::testing::WithParamInterface<stop_case> {};

TEST_P(stop_keys, end_the_program_or_ask_to_close) {
    // Set before the keys are played, because the outcome of the press depends on it.
    program_handles_close.store(GetParam().handles_close);
    run(GetParam().actions);
    EXPECT_EQ(program_stopping.load(), GetParam().stopping);
    EXPECT_EQ(close_requests.load(), GetParam().close_bits);
    // A stop key must not leave an entry behind either, so Alt+F4 does not also show up as a
    // function key.
    EXPECT_TRUE(queued_entries().empty());
}

// clang-format off
const stop_case stop_cases[] = {
    {"break", {kp(100318)}, 0, 1, 0},
    {"break_program_handles_close", {kp(100318)}, 1, 0, 2},
    {"ctrl_scroll_lock", {sd(glut_ctrl_r), kp(100302)}, 0, 1, 0},
    {"ctrl_sysreq_break_code", {sd(glut_ctrl_l), kp(100296)}, 0, 1, 0},
    {"alt_f4", {sd(glut_alt_l), sd(glut_f4)}, 0, 1, 0},
    {"alt_f4_program_handles_close", {sd(glut_alt_r), sd(glut_f4)}, 1, 0, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(keyboard, stop_keys, ::testing::ValuesIn(stop_cases),
                         [](const ::testing::TestParamInfo<stop_case>& p) { return p.param.name; });

// Without Alt, F4 is an ordinary key with the entry (0, 0x3E). Scroll Lock without Ctrl neither
// stops the program nor queues anything.
TEST_F(keyboard_test, f4_and_scroll_lock_without_their_modifier_do_not_stop) {
    on_special_down(glut_f4, 0, 0);
    key_press(100302);
    EXPECT_EQ(program_stopping.load(), 0);
    EXPECT_EQ(close_requests.load(), 0);
    EXPECT_EQ(queued_entries(), (std::vector<key_entry>{{0, 0x3E}}));
}

TEST_F(keyboard_test, alt_enter_steps_through_the_display_modes) {
    // The renderer applies a pending request on its next draw.
    auto alt_enter = [] {
        key_press(100308);
        on_key_down(13, 0, 0);
        on_key_up(13, 0, 0);
        key_release(100308);
        // The exchange fetches the request and leaves -1, meaning none, in one step. If none was
        // pending, display_mode keeps its value and a change can show up in smooth_scaling alone.
        int request = display_mode_request.exchange(-1);
        if (request != -1) display_mode.store(request);
        return std::pair<int, int>(display_mode.load(), smooth_scaling.load());
    };
    using mode = std::pair<int, int>;
    EXPECT_EQ(alt_enter(), mode(1, 0));  // full screen stretched
    EXPECT_EQ(alt_enter(), mode(1, 1));  // the same smoothed
    EXPECT_EQ(alt_enter(), mode(2, 0));  // aspect kept
    EXPECT_EQ(alt_enter(), mode(2, 1));  // the same smoothed
    EXPECT_EQ(alt_enter(), mode(0, 1));  // windowed
    // Windowed mode was entered with smoothing still at 1, and this press clears it again, so the
    // cycle repeats after five presses.
    EXPECT_EQ(alt_enter(), mode(1, 0));
    EXPECT_TRUE(queued_entries().empty());
}

// Asking for a main key also finds its keypad counterpart, so '0' is down while keypad 0 (100256)
// is held. The search runs one way: a held 0x4A00 is not reported under the keypad code 100269.
TEST_F(keyboard_test, key_is_down_finds_keypad_twins) {
    key_press(100256);  // keypad 0 with Num Lock
    key_press(100271);  // keypad Enter
    key_press(200007);  // keypad Home without Num Lock
    key_press(100268);  // keypad *
    EXPECT_EQ(key_is_down('0'), 1);
    EXPECT_EQ(key_is_down(13), 1);
    EXPECT_EQ(key_is_down(0x4700), 1);
    EXPECT_EQ(key_is_down('*'), 1);
    EXPECT_EQ(key_is_down('1'), 0);
    EXPECT_EQ(key_is_down(0x4800), 0);
    key_press(0x4A00);
    EXPECT_EQ(key_is_down(0x4A00), 1);
    EXPECT_EQ(key_is_down(100269), 0);  // no twin in that direction
    // Keypad Home was the one key behind 0x4700, so letting go of it must clear that answer too.
    key_release(200007);
    EXPECT_EQ(key_is_down(0x4700), 0);
}

// Keys to hold and the two flag bytes they must give. The first byte joins both sides of Ctrl and
// Alt, the second marks the left ones: all six modifiers give 1 + 2 + 4 + 8 = 0x0F and 1 + 2 =
// 0x03.
struct flags_case {
    std::string name;
    std::vector<int32_t> held;
    uint8_t first, second;
};

class flag_bytes : public keyboard_test, public ::testing::WithParamInterface<flags_case> {};

TEST_P(flag_bytes, show_the_held_keys_and_states) {
    // The keys are held together and the bytes read before the first release, so a row with
    // several keys tests their combined bits.
    for (int32_t k : GetParam().held) key_press(k);
    EXPECT_EQ(flags1(), GetParam().first);
    EXPECT_EQ(flags2(), GetParam().second);
    for (int32_t k : GetParam().held) key_release(k);
    if (GetParam().name != "scroll_lock_key") {  // the key's toggle outlives the release
        EXPECT_EQ(flags1(), 0);
    }
    // This holds for Scroll Lock as well: its bit here shows the held key, not the state it
    // switched.
    EXPECT_EQ(flags2(), 0);
}

// clang-format off
const flags_case flags_cases[] = {
    {"right_shift", {100303}, 0x01, 0x00},
    {"left_shift", {100304}, 0x02, 0x00},
    {"right_ctrl", {100305}, 0x04, 0x00},
    {"left_ctrl", {100306}, 0x04, 0x01},
    {"right_alt", {100307}, 0x08, 0x00},
    {"left_alt", {100308}, 0x08, 0x02},
    {"num_lock_on", {100300}, 0x20, 0x00},
    {"caps_lock_on", {100301}, 0x40, 0x00},
    {"scroll_lock_key", {100302}, 0x10, 0x10},
    {"all_modifiers", {100303, 100304, 100305, 100306, 100307, 100308}, 0x0F, 0x03},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(keyboard, flag_bytes, ::testing::ValuesIn(flags_cases),
                         [](const ::testing::TestParamInfo<flags_case>& p) { return p.param.name; });

TEST_F(keyboard_test, scroll_lock_key_toggles_once_per_press) {
    key_press(100302);
    key_press(100302);  // repeat while held
    EXPECT_EQ(flags1() & 0x10, 0x10);
    key_release(100302);
    EXPECT_EQ(flags1() & 0x10, 0x10);
    key_press(100302);
    EXPECT_EQ(flags1() & 0x10, 0);
    // 200011 is the code of the on-state, separate from the key's own code 100302. The key is
    // still held here while its state is already off.
    EXPECT_EQ(key_is_down(200011), 0);
}

TEST_F(keyboard_test, startup_reads_locks_and_held_modifiers) {
    fake_key_states[pk_caps_lock] = 1;
    fake_key_states[pk_scroll_lock] = 1;
    fake_key_states[pk_left_shift] = 1;
    fake_key_states[pk_right_alt] = 1;
    // A key from before the start-up, which must be gone afterwards both from the held keys and
    // from the queue.
    key_press('a');
    keyboard_startup();
    EXPECT_EQ(flags1(), 0x40 | 0x10 | 0x02 | 0x08);
    // Scroll Lock is on but its key is not held, and right Alt has no bit in this byte, so it
    // stays 0.
    EXPECT_EQ(flags2(), 0);
    EXPECT_EQ(key_is_down('a'), 0);
    EXPECT_TRUE(queued_entries().empty());
    EXPECT_EQ(pause_active.load(), 0);
}

// The start-up applies the same rule as the lock check: Num Lock found on while Ctrl is held
// counts as the pause combination, whichever side Ctrl is on.
TEST_F(keyboard_test, startup_with_ctrl_held_and_num_lock_on_pauses) {
    fake_key_states[pk_num_lock] = 1;
    fake_key_states[pk_right_ctrl] = 1;
    keyboard_startup();
    EXPECT_EQ(pause_active.load() & 1, 1);
}

TEST_F(keyboard_test, lock_check_follows_the_toggles) {
    fake_key_states[pk_caps_lock] = 1;
    key_wake.store(0);
    check_lock_keys();
    EXPECT_EQ(flags1(), 0x40);
    EXPECT_EQ(key_wake.load(), 1);  // turning a lock on is a press
    // One check has to handle a lock going off and two coming on together: the flag byte goes from
    // 0x40 to 0x30.
    fake_key_states[pk_caps_lock] = 0;
    fake_key_states[pk_num_lock] = 1;
    fake_key_states[pk_scroll_lock] = 1;
    key_wake.store(0);
    check_lock_keys();
    EXPECT_EQ(flags1(), 0x20 | 0x10);
    fake_key_states[pk_num_lock] = 0;
    fake_key_states[pk_scroll_lock] = 0;
    key_wake.store(0);
    check_lock_keys();
    EXPECT_EQ(flags1(), 0);
    EXPECT_EQ(key_wake.load(), 0);  // turning off is a release
    EXPECT_TRUE(queued_entries().empty());
}

// The first check takes in the change. Later ones compare against it, so a lock that simply stays
// on must not wake a waiter again.
TEST_F(keyboard_test, lock_check_without_change_does_nothing) {
    fake_key_states[pk_caps_lock] = 1;
    check_lock_keys();
    key_wake.store(0);
    check_lock_keys();
    check_lock_keys();
    EXPECT_EQ(key_wake.load(), 0);
    EXPECT_EQ(flags1(), 0x40);
}

// Alt+Tab: Alt goes down here and up in another window. Losing the focus lets go of
// every held key, so the next "a" is plain again and the Alt bits are clear.
TEST_F(keyboard_test, losing_the_focus_releases_the_held_keys) {
    run({sd(glut_alt_l), sd(glut_shift_r), sd(glut_ctrl_l), cd('q'), kp(0x5200)});
    // Drops the entries of the keys just played, so that the last expectation sees the final "a"
    // alone.
    key_buffer_clear();
    // Makes sure modifiers are held at this point; otherwise the checks after the focus change
    // would pass without testing anything.
    ASSERT_NE(flags1() & 0x0F, 0);
    keyboard_focus_changed(0);
    for (int32_t k : {100308, 100303, 100306, int32_t('q'), 0x5200}) EXPECT_EQ(key_is_down(k), 0) << k;
    EXPECT_EQ(flags1() & 0x0F, 0);
    EXPECT_EQ(flags2(), 0);
    // The faked system reports no modifier as held, so none comes back. A left-over Alt would turn
    // the entry below into (0, 0x1E).
    keyboard_focus_changed(1);
    run({cd('a'), cu('a')});
    EXPECT_EQ(queued_entries(), (std::vector<key_entry>{{0x61, 0x1E}}));
}

// The on-states are not keys: they outlast the focus.
TEST_F(keyboard_test, losing_the_focus_keeps_lock_and_insert_states) {
    fake_key_states[pk_caps_lock] = 1;
    fake_key_states[pk_num_lock] = 1;
    fake_key_states[pk_scroll_lock] = 1;
    keyboard_startup();
    // Insert mode is switched on by a key press, as the faked system states set above cover the
    // three locks. Together they give 0x80 + 0x40 + 0x20 + 0x10 = 0xF0.
    run({sd(glut_insert), su(glut_insert)});
    ASSERT_EQ(flags1(), 0xF0);
    keyboard_focus_changed(0);
    EXPECT_EQ(flags1(), 0xF0);
    for (int32_t k : {100300, 100301, 200011, 200012}) EXPECT_EQ(key_is_down(k), 1) << k;
}

// Coming back, the held Shift, Ctrl and Alt keys are those the window system reports,
// whatever the bookkeeping held; that is no key press.
TEST_F(keyboard_test, gaining_the_focus_takes_the_held_modifiers_from_the_system) {
    // Links the state asked of the system (id) with the code the bookkeeping uses for the same key
    // and the flag bytes expected when that key alone is held.
    struct modifier_case {
        platform_key_state_id id;
        int32_t code;
        uint8_t flags1, flags2;
    };
    const modifier_case cases[] = {
        {pk_left_shift, 100304, 0x02, 0x00}, {pk_right_shift, 100303, 0x01, 0x00},
        {pk_left_ctrl, 100306, 0x04, 0x01},  {pk_right_ctrl, 100305, 0x04, 0x00},
        {pk_left_alt, 100308, 0x08, 0x02},   {pk_right_alt, 100307, 0x08, 0x00},
    };
    for (const modifier_case& c : cases) {
        // The cases share one test, so the fixture is set up anew for each to clear the keys and
        // faked states of the one before.
        SetUp();
        // Held here before the focus went: the other side of the keyboard.
        int32_t stale = c.code % 2 == 0 ? c.code - 1 : c.code + 1;
        // Left and right codes are neighbours with the left one even, so left Shift 100304 gives
        // the stale key 100303. Both Ctrl keys share the bit 0x04, which is why the codes are
        // checked as well as the flags.
        key_press(stale);
        // The stale key's own press has set this, so it is cleared before the focus change is
        // measured.
        key_wake.store(0);
        fake_key_states[c.id] = 1;
        keyboard_focus_changed(1);
        EXPECT_EQ(key_is_down(c.code), 1) << c.code;
        EXPECT_EQ(key_is_down(stale), 0) << c.code;
        EXPECT_EQ(flags1(), c.flags1) << c.code;
        EXPECT_EQ(flags2(), c.flags2) << c.code;
        EXPECT_EQ(key_wake.load(), 0) << c.code;
        EXPECT_TRUE(queued_entries().empty()) << c.code;
    }
    // A modifier taken over from the system must also act on the next key: with Alt held, 'a' is
    // queued as (0, 0x1E) instead of (0x61, 0x1E).
    SetUp();
    fake_key_states[pk_left_alt] = 1;
    keyboard_focus_changed(1);
    run({cd('a')});
    EXPECT_EQ(queued_entries(), (std::vector<key_entry>{{0, 0x1E}}));
}
}  // namespace
