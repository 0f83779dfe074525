// Runtime errors, the statement hook and the error dialog.
#include "runtime/control/runtime_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "runtime/control/error_numbers.h"
#include "runtime/control/shared_flags.h"
#include "runtime/platform/platform.h"

namespace {
// Holds copies of the text and caption, so a test can still check them after statement_hook has
// returned, whatever buffer the message was built in.
struct box_call {
    std::string text, caption;
    unsigned style;
};
std::vector<box_call> boxes;
// What recording_box answers next. A test sets it before calling statement_hook, because the box
// is asked and answered inside that call.
int next_answer = mb_yes_result;

int recording_box(const char* text, const char* caption, unsigned style) {
    boxes.push_back({text, caption, style});
    return next_answer;
}

// In death tests the box reports to stderr so the parent can match it.
int printing_box(const char* text, const char* caption, unsigned style) {
    // The caption comes before the text, the reverse of the parameter order, and the style is
    // printed in decimal. The patterns in the death tests rely on both, so 0x1000 has to be
    // matched as 4096.
    fprintf(stderr, "[%s|%s|%u]", caption, text, style);
    return mb_ok_result;
}

// The flags under test are process-wide globals, and several tests leave them set on purpose. The
// fixture therefore puts them back to zero before each test, so that the tests can run in any
// order.
class runtime_error_test : public ::testing::Test {
   protected:
    void SetUp() override {
        boxes.clear();
        next_answer = mb_yes_result;
        platform.message_box = recording_box;
        pending_error.store(0);
        event_pending.store(0);
        program_stopping.store(0);
        stop_requested.store(0);
        pause_active.store(0);
        // Game threads parked by earlier tests stay detached and do not take their count back, so
        // the count restarts here. A value of 1 then stands for the thread of the current test.
        threads_parked.store(0);
    }
    void TearDown() override { platform.message_box = platform_default_message_box; }
};

// Polls every 2 ms and returns false on a timeout, so a thread that does not park fails the test
// instead of hanging it. The timeout adds up the nominal sleeps, so the real wait can be longer.
// The condition is checked once more after the last sleep.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 2000) {
    for (int waited = 0; waited < timeout_ms; waited += 2) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}
}  // namespace

TEST_F(runtime_error_test, first_pending_error_wins) {
    EXPECT_EQ(runtime_error(err_file_not_found), 53u);
    // The return value is the error that is pending after the call, so the second call gives back
    // 53 and not its own 70.
    EXPECT_EQ(runtime_error(err_permission_denied), 53u);
    EXPECT_EQ(pending_error.load(), 53u);
    EXPECT_EQ(event_pending.load(), 1);
}

TEST_F(runtime_error_test, zero_or_negative_becomes_illegal_function_call) {
    for (int n : {0, -1, -2147483647}) {
        // Without this the 5 left by the previous round would win as the first pending error, and
        // the later numbers would pass without being tested.
        pending_error.store(0);
        EXPECT_EQ(runtime_error(n), 5u) << n;
    }
}

TEST_F(runtime_error_test, message_table) {
    struct row {
        unsigned n;
        const char* message;
    };
    const row rows[] = {
        {1, "NEXT without FOR"},
        {5, "Illegal function call"},
        {52, "Bad file name or number"},
        {70, "Permission denied"},
        {75, "Path/File access error"},
        {258, "Invalid handle"},
        {313, "Source and destination memory have been freed"},
        {0, "Unprintable error"},
        {11, "Unprintable error"},
        {15, "Unprintable error"},
        {314, "Unprintable error"},
    };
    for (const row& r : rows) EXPECT_STREQ(error_message(r.n), r.message) << r.n;
}

TEST_F(runtime_error_test, non_critical_error_dialog_and_yes_continues) {
    runtime_error(err_permission_denied);
    next_answer = mb_yes_result;
    statement_hook(3, 0, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Unhandled Error #70");
    EXPECT_EQ(boxes[0].text, "Line: 3 (in main module)\nPermission denied\nContinue?");
    // 0x1004 is 0x1000 plus 4. The errors that end the program at once, tested further down, show
    // 4096, which is 0x1000 without the 4: their box has no "Continue?" to answer.
    EXPECT_EQ(boxes[0].style, 0x1004u);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(event_pending.load(), 0);
    EXPECT_EQ(program_stopping.load(), 0);
}

TEST_F(runtime_error_test, sub_line_and_name_are_shown_when_given) {
    runtime_error(err_bad_file_name_or_number);
    // A sub line other than 0 takes the place of the main line, so the text shows 4 and not 9, and
    // the name replaces "main module".
    statement_hook(9, 4, "helper");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Line: 4 (in helper)\nBad file name or number\nContinue?");
}

TEST_F(runtime_error_test, unlisted_number_is_unprintable) {
    constexpr int unlisted_error = 15;  // a number the message table does not have
    runtime_error(unlisted_error);
    statement_hook(0, 0, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Unhandled Error #15");
    EXPECT_EQ(boxes[0].text, "Line: 0 (in main module)\nUnprintable error\nContinue?");
}

TEST_F(runtime_error_test, dialog_not_shown_counts_as_yes) {
    runtime_error(err_file_not_found);
    // 0 is neither the Yes nor the No result. The hook must still clear the error and go on, or a
    // program whose box could not be shown would stop.
    next_answer = 0;
    statement_hook(7, 0, nullptr);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(program_stopping.load(), 0);
}

TEST_F(runtime_error_test, no_stops_the_program_and_parks) {
    runtime_error(err_file_not_found);
    next_answer = mb_no_result;
    // After No the hook does not return, so it needs a thread of its own. The lambda captures
    // nothing because that thread outlives the test and its locals.
    std::thread game([] { statement_hook(5, 0, nullptr); });
    game.detach();  // parked for good
    EXPECT_TRUE(wait_until([] { return threads_parked.load() == 1; }));
    EXPECT_EQ(program_stopping.load(), 1);
    // Yes clears the pending error, while No leaves it in place; the dialog tests tell the two
    // outcomes apart by this.
    EXPECT_EQ(pending_error.load(), 53u);
}

// A box ended by the program's stop (the terminal's boxes on Ctrl+C, Alt+F4, a hang-up,
// SIGTERM or SIGHUP) returns 0 as a box not shown does, but it is not an answer: the game
// thread parks instead of going on as after Yes.
std::atomic<uint8_t>* flag_of_the_stop = nullptr;
int box_ended_by_the_stop(const char*, const char*, unsigned) {
    flag_of_the_stop->store(1);  // the stop is asked for before the box is ended
    return 0;
}

TEST_F(runtime_error_test, dialog_ended_by_the_stop_parks) {
    for (std::atomic<uint8_t>* flag : {&program_stopping, &stop_requested}) {
        // The first round leaves a stop flag, a pending error and a parked count of 1 behind. They
        // are reset here so that the second round tests its own flag alone. SetUp also installs
        // recording_box, so the box of this test has to be set after it.
        SetUp();
        flag_of_the_stop = flag;
        platform.message_box = box_ended_by_the_stop;
        runtime_error(err_permission_denied);
        std::thread game([] { statement_hook(3, 0, nullptr); });
        game.detach();  // parked for good (on the old behaviour: back from the hook)
        const char* name = flag == &program_stopping ? "program_stopping" : "stop_requested";
        EXPECT_TRUE(wait_until([] { return threads_parked.load() == 1; })) << name;
        EXPECT_EQ(pending_error.load(), 70u) << name << ": taken as Yes";
    }
}

TEST_F(runtime_error_test, hook_without_error_returns_and_clears_event) {
    event_pending.store(1);
    statement_hook(1, 0, nullptr);
    EXPECT_EQ(event_pending.load(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(runtime_error_test, pause_stalls_until_released) {
    pause_active.store(1);
    event_pending.store(1);
    std::atomic<bool> returned{false};
    std::thread game([&] {
        statement_hook(1, 0, nullptr);
        returned.store(true);
    });
    // Gives the hook time to return wrongly. A thread that is slow to start passes this check too,
    // so a busy machine cannot make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(returned.load());
    // The flag is cleared before the wake-up, so that the woken thread finds the pause over and
    // does not go back to waiting.
    pause_active.store(0);
    wake_game_thread();  // as the key that ends a pause does
    EXPECT_TRUE(wait_until([&] { return returned.load(); }));
    // Joined, not detached as in the parking tests: this hook returns, and the lambda refers to a
    // local of the test.
    game.join();
}

TEST_F(runtime_error_test, stop_request_parks_the_game_thread) {
    // event_pending stays 0 from SetUp, so the hook has to notice the stop request without it.
    stop_requested.store(1);
    std::thread game([] { statement_hook(1, 0, nullptr); });
    game.detach();
    EXPECT_TRUE(wait_until([] { return (threads_parked.load() & 1) != 0; }));
}

TEST_F(runtime_error_test, hook_disabled_does_nothing) {
    hook_disabled = 1;
    event_pending.store(1);
    runtime_error(err_file_not_found);
    statement_hook(1, 0, nullptr);
    // SetUp does not reset hook_disabled, so it is put back by hand; left at 1 it would turn off
    // the hook in the tests that follow.
    hook_disabled = 0;
    EXPECT_EQ(event_pending.load(), 1);
    EXPECT_TRUE(boxes.empty());
}

using runtime_error_death_test = runtime_error_test;

// A critical error waits for the next statement like any other, but its box asks nothing and the
// process ends with code 0. EXPECT_EXIT runs the block in a child process and matches the pattern
// against the child's stderr.
TEST_F(runtime_error_death_test, critical_error_shows_ok_box_and_exits_0) {
    EXPECT_EXIT(
        {
            platform.message_box = printing_box;
            runtime_error(err_source_memory_freed);
            statement_hook(12, 0, nullptr);
        },
        ::testing::ExitedWithCode(0),
        "\\[Critical Error #305\\|Line: 12 \\(in main module\\)\nSource memory has been freed\\|0\\]");
}

// These numbers end the program inside runtime_error, with no statement_hook call, so the text has
// no line number. The number in the caption is not the one raised: 257 shows as #1, 504 as #4 and
// 518 as #18, while 11 and 261 show none.
TEST_F(runtime_error_death_test, immediate_errors_end_at_once) {
    struct row {
        int n;
        const char* expected;
    };
    const row rows[] = {
        {11, "\\[Critical Error\\|Division by zero\\|4096\\]"},
        {257, "\\[Critical Error #1\\|Out of memory\\|4096\\]"},
        {261, "\\[Critical Error\\|Sub/Function does not exist in dynamic library\\|4096\\]"},
        {504, "\\[Critical Error #4\\|Out of memory\\|4096\\]"},
        {518, "\\[Critical Error #18\\|Out of memory\\|4096\\]"},
    };
    for (const row& r : rows) {
        EXPECT_EXIT(
            {
                platform.message_box = printing_box;
                runtime_error(r.n);
            },
            ::testing::ExitedWithCode(0), r.expected)
            << r.n;
    }
}

// The pattern fixes the order: first the box, then the closing of the files, then the exit. The
// hook is replaced in the child process, so the parent's copy stays as it was.
TEST_F(runtime_error_death_test, immediate_error_closes_files_first) {
    EXPECT_EXIT(
        {
            platform.message_box = printing_box;
            close_all_files_hook = [] { fprintf(stderr, "<files closed>"); };
            runtime_error(err_out_of_memory_string_heap);
        },
        ::testing::ExitedWithCode(0), "Out of memory.*<files closed>");
}
