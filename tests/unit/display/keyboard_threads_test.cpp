// Key events on the window thread, lock checks on the frame thread and read_key on the
// game thread at the same time (run under ThreadSanitizer as well).
#include <atomic>
#include <string>
#include <thread>

#include "runtime/control/shared_flags.h"
#include "runtime/values/rt_string.h"
#include "tests/unit/display/keyboard_fixture.h"

namespace {
std::atomic<int> fake_caps{0};
int threaded_key_state(platform_key_state_id id) {
    return id == pk_caps_lock ? fake_caps.load() : 0;
}

TEST_F(keyboard_test, three_threads_keep_entries_and_flags_whole) {
    platform_key_state_override = threaded_key_state;
    fake_caps = 0;
    constexpr int presses = 3000;
    std::atomic<bool> typing_done{false};
    std::string wrong;
    int read = 0;

    std::thread game([&] {
        for (;;) {
            bool finished = typing_done.load();
            uint32_t mark = temp_mark();
            rt_string* key = read_key();
            if (key->length > 0) {
                ++read;
                if (key->length != 1 || key->data[0] != 'a') wrong += std::to_string(key->data[0]) + " ";
            }
            release_temporaries(mark);
            if (finished && key->length == 0) break;
        }
    });
    std::thread frame([&] {
        for (int i = 0; i < presses; ++i) {
            fake_caps = i & 1;
            check_lock_keys();
        }
        fake_caps = 1;
        check_lock_keys();
    });
    for (int i = 0; i < presses; ++i) {
        on_special_down(112, 0, 0);  // left Shift
        on_key_down('a', 0, 0);      // the window layer already applied Shift: 'a' stays 'a'
        on_key_up('a', 0, 0);
        on_special_up(112, 0, 0);
    }
    frame.join();
    typing_done = true;
    // A reader asleep on the empty queue wakes for a statement boundary, as for a stop.
    event_pending.store(1);
    wake_game_thread();
    game.join();
    event_pending.store(0);

    EXPECT_EQ(wrong, "");
    EXPECT_GT(read, 0);
    EXPECT_LE(read, presses);
    EXPECT_EQ(flags1(), 0x40);  // Caps Lock on, Shift released
    EXPECT_EQ(key_is_down('a'), 0);
    EXPECT_EQ(key_is_down(100304), 0);
}
}  // namespace
