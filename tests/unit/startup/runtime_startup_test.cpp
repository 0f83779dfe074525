// Start-up leaves the window layer and the renderer as a fresh process would: the X
// reports go to the runtime, and the renderer's bookkeeping starts from its first values
// whatever state came before (the frame slots have a reset of their own); low memory and
// the work area are cleared, unless the program says they are still as loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include "runtime/control/low_memory.h"
#include "runtime/display/display_state.h"
#include "runtime/display/event_hooks.h"
#include "runtime/display/keyboard.h"
#include "runtime/platform/platform_window.h"
#include "runtime/startup/startup.h"

namespace {
class runtime_startup_test : public ::testing::Test {
   protected:
    void SetUp() override { ASSERT_NE(getcwd(start_folder, sizeof start_folder), nullptr); }
    // Start-up changes to the program's folder.
    void TearDown() override { ASSERT_EQ(chdir(start_folder), 0); }
    static void run_startup() {
        static char program_name[] = "runtime_startup_test";
        char* argv[] = {program_name, nullptr};
        runtime_startup(1, argv);
    }
    char start_folder[4096] = {};
};

TEST_F(runtime_startup_test, wires_the_window_reports) {
    platform_window_event_hook = nullptr;
    platform_window_focus_hook = nullptr;
    run_startup();
    EXPECT_EQ(platform_window_event_hook, &window_event_report);
    EXPECT_EQ(platform_window_focus_hook, &keyboard_focus_changed);
}

TEST_F(runtime_startup_test, resets_the_renderer_bookkeeping) {
    software_screen_hardware_frame = 7;
    window_follows_frame = 0;
    frame_width = previous_frame_width = 1024;
    frame_height = previous_frame_height = 768;
    last_drawn_sequence = 42;
    display_mode.store(2);
    display_mode_request.store(1);
    smooth_scaling.store(1);
    display_rect = compute_display_rect(640, 400, 1280, 1024, 2, 1);
    run_startup();
    EXPECT_EQ(software_screen_hardware_frame, 0);
    EXPECT_EQ(window_follows_frame, 1);
    EXPECT_EQ(frame_width, initial_window_width);
    EXPECT_EQ(previous_frame_width, initial_window_width);
    EXPECT_EQ(frame_height, initial_window_height);
    EXPECT_EQ(previous_frame_height, initial_window_height);
    EXPECT_EQ(last_drawn_sequence, 0u);
    EXPECT_EQ(display_mode.load(), 0);
    EXPECT_EQ(display_mode_request.load(), -1);
    EXPECT_EQ(smooth_scaling.load(), 0);
    EXPECT_EQ(display_rect.right, initial_window_width - 1);
    EXPECT_EQ(display_rect.bottom, initial_window_height - 1);
    EXPECT_EQ(display_rect.bar_mode, 0);
}

TEST_F(runtime_startup_test, clears_low_memory_unless_it_is_as_loaded) {
    auto mark = [] {
        low_memory[0x100] = 0x5A;
        low_memory[low_memory_size - 1] = 0xA5;
        work_area[1000] = 0x77;
    };
    auto marks_kept = [] {
        return low_memory[0x100] == 0x5A && low_memory[low_memory_size - 1] == 0xA5 &&
               work_area[1000] == 0x77;
    };
    auto marks_cleared = [] {
        return low_memory[0x100] == 0 && low_memory[low_memory_size - 1] == 0 && work_area[1000] == 0;
    };
    mark();
    run_startup();
    EXPECT_TRUE(marks_cleared()) << "a start-up after another clears";
    // A freshly loaded program's start-up: nothing is read or cleared, and the flag is
    // used up, so the start-up after it clears again.
    mark();
    low_memory_as_loaded = true;
    run_startup();
    EXPECT_TRUE(marks_kept()) << "memory said to be as loaded is left untouched";
    EXPECT_FALSE(low_memory_as_loaded);
    run_startup();
    EXPECT_TRUE(marks_cleared()) << "the next start-up clears";
}
}  // namespace
