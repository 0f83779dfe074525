/*
 * Calls the window event hook directly and checks its answer, 0 for taken or -1 for refused,
 * together with the shared flags and key state it leaves behind.
 */
#include "runtime/display/event_hooks.h"

#include "tests/unit/display/keyboard_fixture.h"

namespace {
using event_hooks_test = keyboard_test;

TEST_F(event_hooks_test, close_request_sets_bit_zero_only) {
    // Bit 1 is set beforehand: 2 | 1 gives 3, while a plain store of 1 would lose it.
    close_requests.store(2);
    EXPECT_EQ(window_event_hook(1, 0, 0), 0);
    EXPECT_EQ(close_requests.load(), 3);
    EXPECT_EQ(program_stopping.load(), 0);
}

TEST_F(event_hooks_test, pause_and_break_reach_key_processing_down_then_up) {
    for (int code : {100019, 100318}) {
        EXPECT_EQ(window_event_hook(2, code, 1), 0) << code;
        EXPECT_TRUE(key_is_down(code)) << code;
        EXPECT_EQ(window_event_hook(2, code, -1), 0) << code;
        EXPECT_FALSE(key_is_down(code)) << code;
    }
}

TEST_F(event_hooks_test, other_kinds_and_key_codes_are_refused_without_effect) {
    // The last two rows use the accepted kind 2, so only their key codes can cause the refusal;
    // 100020 is just past the accepted 100019.
    const int refused[][3] = {{0, 0, 0}, {4, 1, 1}, {-1, 0, 0}, {2, 65, 1}, {2, 100020, 1}};
    for (const auto& r : refused) {
        EXPECT_EQ(window_event_hook(r[0], r[1], r[2]), -1) << r[0] << " " << r[1];
        EXPECT_FALSE(key_is_down(r[1])) << r[1];
    }
    EXPECT_EQ(close_requests.load(), 0);
    EXPECT_EQ(program_stopping.load(), 0);
    EXPECT_EQ(pause_active.load(), 0);
}
}  // namespace
