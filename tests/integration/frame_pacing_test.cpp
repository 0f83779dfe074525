// When frames are built, with the real frame thread and an injected clock: a screen the
// routine prints between two key waits is never shown half done, a blinking cell still
// changes phase every 8 frame passes of 32 ms, nothing is built while nothing changes,
// and a waiting read_key ends at once on a key, a pause, a stop or a close request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/event_hooks.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/keyboard.h"
#include "runtime/screen/console.h"
#include "runtime/values/rt_string.h"
#include "tests/support/headless.h"

namespace {
struct built_frame {
    std::string text;  // the characters of the 80 x 25 cells
    int32_t phase;
};
std::mutex frames_mutex;
std::vector<built_frame> frames;

void record_frame(const uint8_t* cells, uint32_t size, int32_t phase) {
    built_frame f{std::string(size / 2, ' '), phase};
    for (uint32_t i = 0; i < size / 2; ++i) f.text[i] = static_cast<char>(cells[i * 2]);
    std::lock_guard<std::mutex> lock(frames_mutex);
    frames.push_back(f);
}
std::vector<built_frame> frames_so_far() {
    std::lock_guard<std::mutex> lock(frames_mutex);
    return frames;
}
size_t frame_count() {
    return frames_so_far().size();
}

void end_statement(unsigned line, uint32_t mark) {
    release_temporaries(mark);
    if (event_pending.load()) statement_hook(line, 0, nullptr);
}
void print_line(unsigned line, const char* text) {
    uint32_t mark = temp_mark();
    print_text(string_from_c_string(text), true);
    end_statement(line, mark);
}

// Keys read so far by the routines below, and the number of read_key calls returned.
std::atomic<int> keys_read{0};
std::atomic<int> polls_returned{0};
std::mutex screens_mutex;
std::vector<std::string> settled_screens;  // page 0 whenever the routine starts waiting

// Prints a whole screen of 25 numbered lines for every key, like the game's menus
// (one statement per line), then polls read_key.
void screens_routine() {
    for (int screen = 0;; ++screen) {
        uint32_t mark = temp_mark();
        clear_screen(0, 0, 0);
        end_statement(1, mark);
        for (int row = 0; row < 24; ++row) {
            std::string text = "screen " + std::to_string(screen) + " line " + std::to_string(row);
            print_line(10 + row, text.c_str());
        }
        {
            std::lock_guard<std::mutex> lock(screens_mutex);
            settled_screens.push_back(headless_screen());
        }
        for (;;) {
            mark = temp_mark();
            rt_string* key = read_key();
            const bool got = key->length > 0;
            polls_returned.fetch_add(1);
            end_statement(40, mark);
            if (got) break;
        }
        keys_read.fetch_add(1);
    }
}

// One blinking character (colour 16 + 14), then waits for keys.
void blink_routine() {
    uint32_t mark = temp_mark();
    set_color(30, 1, 0, 3);
    print_text(string_from_c_string("*"), false);
    end_statement(1, mark);
    for (;;) {
        mark = temp_mark();
        rt_string* key = read_key();
        polls_returned.fetch_add(1);
        if (key->length > 0) keys_read.fetch_add(1);
        end_statement(2, mark);
    }
}

bool wait_until(const std::function<bool()>& done, int ms = 5000) {
    for (int i = 0; i < ms; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

std::string page_text(const std::string& screen) {
    std::string out;
    for (char c : screen)
        if (c != '\n') out += c;
    return out;
}

class frame_pacing : public ::testing::Test {
   protected:
    void SetUp() override { frame_built_hook = record_frame; }
};

TEST_F(frame_pacing, every_frame_is_a_whole_screen) {
    headless_start(screens_routine);
    ASSERT_TRUE(wait_until([] { return frame_count() >= 1 && polls_returned.load() >= 1; }));
    for (int key = 0; key < 12; ++key) {
        const int before = keys_read.load();
        headless_type_char('a');
        ASSERT_TRUE(wait_until([&] { return keys_read.load() > before; }));
    }
    headless_settle();
    std::set<std::string> whole;
    whole.insert(std::string(80 * 25, ' '));  // the empty page before the first screen
    {
        std::lock_guard<std::mutex> lock(screens_mutex);
        for (const std::string& s : settled_screens) whole.insert(page_text(s));
    }
    const std::vector<built_frame> built = frames_so_far();
    ASSERT_GE(built.size(), 2u);
    for (size_t i = 0; i < built.size(); ++i)
        EXPECT_TRUE(whole.count(built[i].text)) << "frame " << i << " shows a screen half printed:\n"
                                                << built[i].text.substr(0, 80 * 3);
    // And the last screen printed is on the window.
    EXPECT_TRUE(wait_until([] { return page_text(headless_screen()) == frames_so_far().back().text; }));
}

TEST_F(frame_pacing, nothing_is_built_while_nothing_changes) {
    headless_set_clock_ms(0);
    headless_start(screens_routine);
    ASSERT_TRUE(wait_until([] { return polls_returned.load() >= 16 && frame_count() >= 1; }));
    headless_settle();
    const size_t built = frame_count();
    const int polls = polls_returned.load();
    // Time passes, in the clock the runtime reads and in real time: no frame, and the
    // waiting routine does not poll.
    for (int step = 1; step <= 10; ++step) {
        headless_set_clock_ms(static_cast<uint64_t>(step) * 1000);
        wake_frame_thread();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(frame_count(), built);
    EXPECT_EQ(polls_returned.load(), polls);
    // A key prints the next screen: exactly one more frame.
    headless_type_char('a');
    ASSERT_TRUE(wait_until([&] { return frame_count() > built; }));
    headless_settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(frame_count(), built + 1);
}

TEST_F(frame_pacing, blinking_phase_lasts_eight_passes_of_32_ms) {
    headless_set_clock_ms(0);
    headless_start(blink_routine);
    ASSERT_TRUE(wait_until([] { return frame_count() >= 1 && frames_so_far().back().text[0] == '*'; }));
    headless_settle();
    const size_t start = frame_count();
    // Step through 2048 ms in steps of 16 ms; a frame comes exactly when the phase flips.
    std::vector<uint64_t> built_at;
    for (uint64_t t = 16; t <= 2048; t += 16) {
        const size_t before = frame_count();
        headless_set_clock_ms(t);
        wake_frame_thread();
        if (t % 256 == 0) {
            ASSERT_TRUE(wait_until([&] { return frame_count() > before; })) << "no frame at " << t << " ms";
            built_at.push_back(t);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            ASSERT_EQ(frame_count(), before) << "a frame at " << t << " ms";
        }
    }
    const std::vector<built_frame> built = frames_so_far();
    ASSERT_EQ(built.size(), start + 8);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(built[start + i].phase, static_cast<int32_t>((i + 1) % 2)) << i;
}

TEST_F(frame_pacing, waiting_read_key_ends_on_a_key_and_a_pause) {
    headless_start(blink_routine);
    ASSERT_TRUE(wait_until([] { return polls_returned.load() >= 16; }));
    headless_settle();
    int polls = polls_returned.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(polls_returned.load(), polls) << "read_key keeps polling while the routine waits";
    headless_type_char('k');
    ASSERT_TRUE(wait_until([] { return keys_read.load() == 1; }));
    headless_settle();
    polls = polls_returned.load();
    // Pause: the waiting read_key returns so the statement hook can stall the routine.
    headless_key_press(100019);
    headless_key_release(100019);
    ASSERT_TRUE(wait_until([&] { return polls_returned.load() > polls; }));
    polls = polls_returned.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(polls_returned.load(), polls) << "the routine runs on during the pause";
    headless_type_char('x');  // ends the pause, and is not queued
    headless_type_char('y');  // read by the routine waiting again
    ASSERT_TRUE(wait_until([] { return keys_read.load() == 2; }));
    EXPECT_EQ(pause_active.load() & 1, 0);
}

TEST_F(frame_pacing, waiting_read_key_ends_on_a_close_request) {
    headless_start(blink_routine);
    ASSERT_TRUE(wait_until([] { return polls_returned.load() >= 16; }));
    headless_settle();
    window_event_hook(1, 0, 0);
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(3000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(threads_parked.load(), 3);
}

TEST_F(frame_pacing, waiting_read_key_ends_on_a_stop_key) {
    headless_start(blink_routine);
    ASSERT_TRUE(wait_until([] { return polls_returned.load() >= 16; }));
    headless_settle();
    headless_key_press(100318);  // Ctrl+Break
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(3000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(threads_parked.load(), 3);
}
}  // namespace
