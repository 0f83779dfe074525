// The stop sequence with the real runtime threads: how the process ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/control/error_numbers.h"
#include "runtime/control/low_memory.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/event_hooks.h"
#include "runtime/platform/platform.h"
#include "tests/support/headless.h"

namespace {
std::atomic<int> statements_run{0};
std::atomic<int> raise_at{-1};

// A routine of endless numbered statements, each honouring the statement contract.
void busy_routine() {
    for (unsigned line = 1;; ++line) {
        if (static_cast<int>(line) == raise_at.load()) runtime_error(err_permission_denied);
        statements_run.fetch_add(1);
        platform_sleep_ms(1);
        if (event_pending.load()) statement_hook(line, 0, nullptr);
    }
}

void wait_for_statements(int count) {
    for (int i = 0; i < 2000 && statements_run.load() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}  // namespace

TEST(stop_sequence, close_request_ends_with_0_after_threads_parked) {
    headless_start(busy_routine);
    wait_for_statements(5);
    window_event_hook(1, 0, 0);  // the close box, as the window layer reports it
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(3000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(threads_parked.load(), 3);
    EXPECT_EQ(stop_requested.load(), 1);
}

TEST(stop_sequence, program_handles_close_keeps_running) {
    program_handles_close.store(1);
    headless_start(busy_routine);
    wait_for_statements(5);
    window_event_hook(1, 0, 0);  // the close box, as the window layer reports it
    EXPECT_FALSE(headless_wait_exit(300, nullptr));
    program_handles_close.store(0);
    wake_frame_thread();
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(3000, &code));
    EXPECT_EQ(code, 0);
}

TEST(stop_sequence, program_stopping_ends_with_0) {
    headless_start(busy_routine);
    wait_for_statements(5);
    request_program_stop();
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(3000, &code));
    EXPECT_EQ(code, 0);
}

TEST(stop_sequence, waits_while_an_error_dialog_is_open) {
    headless_set_dialog_gate(false);
    raise_at.store(20);
    headless_start(busy_routine);
    for (int i = 0; i < 2000 && headless_dialogs().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(headless_dialogs().size(), 1u);
    EXPECT_EQ(headless_dialogs()[0].caption, "Unhandled Error #70");
    EXPECT_EQ(headless_dialogs()[0].text, "Line: 20 (in main module)\nPermission denied\nContinue?");
    window_event_hook(1, 0, 0);  // the close box, as the window layer reports it
    // The game thread is inside the dialog and cannot park: no exit yet.
    EXPECT_FALSE(headless_wait_exit(300, nullptr));
    EXPECT_EQ(threads_parked.load() & 1, 0);
    headless_set_dialog_gate(true);  // answered Yes: the hook returns, the next one parks
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(3000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(threads_parked.load(), 3);
}

TEST(stop_sequence, answer_no_ends_with_0) {
    headless_push_dialog_answer(mb_no_result);
    raise_at.store(3);
    headless_start(busy_routine);
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(3000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(program_stopping.load(), 1);
}

TEST(stop_sequence, answer_yes_continues_with_next_statement) {
    headless_push_dialog_answer(mb_yes_result);
    raise_at.store(3);
    headless_start(busy_routine);
    wait_for_statements(30);
    EXPECT_GE(statements_run.load(), 30);
    EXPECT_FALSE(headless_exited());
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST(stop_sequence, tick_count_follows_the_clock) {
    headless_set_ms_of_day(12 * 3600 * 1000);  // noon
    headless_set_clock_ms(0);
    headless_start(busy_routine);
    headless_set_clock_ms(1000);  // one second later
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint32_t expected = static_cast<uint32_t>((12u * 3600u * 1000u + 1000u) * 0.0182);
    EXPECT_EQ(bios_tick_count(), expected);
}
