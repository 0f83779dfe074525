// Exits that come from a thread other than the game thread (no display mode, the window
// loop returning, a thread that cannot be started): the game thread is stopped at a
// statement boundary before the files it may be using are closed. The thread-checker
// build runs these too, so a close under the game's feet is also reported there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/files/file_open.h"
#include "runtime/platform/platform.h"
#include "runtime/values/rt_string.h"
#include "tests/support/headless.h"

namespace {
std::atomic<int> statements_run{0};
std::atomic<int> parked_when_closing{-1};
void (*real_close_all)() = nullptr;

// The game's first statements, over and over: open a record file, close it.
void file_routine() {
    static char bytes[] = "PROBE.DAT";
    static rt_string name_descriptor{};
    name_descriptor.data = reinterpret_cast<uint8_t*>(bytes);
    name_descriptor.length = static_cast<int32_t>(sizeof bytes - 1);
    name_descriptor.read_only = 1;
    rt_string* name = &name_descriptor;
    for (unsigned line = 1;; line += 2) {
        open_file(name, 2, 0, 0, 1, 0, false);
        if (event_pending.load()) statement_hook(line, 0, nullptr);
        close_file(1, true);
        statements_run.fetch_add(1);
        if (event_pending.load()) statement_hook(line + 1, 0, nullptr);
    }
}

void closing_observer() {
    parked_when_closing.store(threads_parked.load() & 1);
    real_close_all();
}

void observe_closing() {
    real_close_all = close_all_files_hook;
    ASSERT_NE(real_close_all, nullptr);
    close_all_files_hook = closing_observer;
}

std::string work_folder() {
    return (std::filesystem::temp_directory_path() / ("sb_exit_" + std::to_string(getpid()))).string();
}

void wait_for_statements(int count) {
    for (int i = 0; i < 5000 && statements_run.load() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Fails the start of the n-th thread (1 game, 2 timer, 3 frame).
std::atomic<int> starts{0};
int failing_start = 0;
bool start_or_fail(platform_thread_entry entry) {
    if (starts.fetch_add(1) + 1 == failing_start) return false;
    return platform_default_start_thread(entry);
}
}  // namespace

TEST(exit_off_the_game_thread, window_exit_stops_the_game_before_closing_files) {
    headless_start(file_routine, work_folder());
    observe_closing();
    wait_for_statements(20);
    // What the window thread does when the display mode is missing or the loop returns.
    std::thread([] { runtime_exit(1); }).detach();
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(5000, &code));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(parked_when_closing.load(), 1);
    EXPECT_EQ(stop_requested.load(), 1);
    std::filesystem::remove_all(work_folder());
}

TEST(exit_off_the_game_thread, failed_thread_start_stops_the_game_before_closing_files) {
    failing_start = 3;
    platform.start_thread = start_or_fail;
    // The start-up thread itself ends the process, so it must not be the test's.
    std::thread([] { headless_start(file_routine, work_folder()); }).detach();
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(5000, &code));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(headless_dialogs().size(), 1u);
    EXPECT_EQ(headless_dialogs()[0].caption, "Critical Error #1");
    EXPECT_EQ(headless_dialogs()[0].text, "Out of memory");
    EXPECT_EQ(threads_parked.load() & 1, 1);
    EXPECT_EQ(stop_requested.load(), 1);
    std::filesystem::remove_all(work_folder());
}
