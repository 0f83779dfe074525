// wait_key: waits for a press made after the call (or a duration) on the game thread,
// with an injected clock and the waits between polls counted by the test.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/control/runtime_error.h"
#include "tests/unit/display/keyboard_fixture.h"

namespace {
std::atomic<uint64_t> fake_now{1000};
uint64_t fake_clock() {
    return fake_now.load();
}

// The waits wait_key asks for, and a gate that holds the game thread inside one.
std::mutex sleeper_mutex;
std::condition_variable sleeper_changed;
std::vector<uint32_t> sleeps;
bool hold_in_sleep = false;
bool advance_clock = false;
int64_t clock_step_after_sleep = 0;  // when not 0, added instead of the requested time

void counting_sleep(uint32_t ms) {
    std::unique_lock<std::mutex> lock(sleeper_mutex);
    sleeps.push_back(ms);
    sleeper_changed.notify_all();
    sleeper_changed.wait(lock, [] { return !hold_in_sleep; });
    if (advance_clock) fake_now += clock_step_after_sleep != 0 ? clock_step_after_sleep : ms;
    lock.unlock();
    if (!advance_clock) std::this_thread::yield();
}

class wait_key_test : public keyboard_test {
   protected:
    void SetUp() override {
        keyboard_test::SetUp();
        saved_clock = platform.clock_ms;
        platform.clock_ms = fake_clock;
        fake_now = 1000;
        key_wait_sleep = counting_sleep;
        std::lock_guard<std::mutex> lock(sleeper_mutex);
        sleeps.clear();
        hold_in_sleep = false;
        advance_clock = false;
        clock_step_after_sleep = 0;
    }
    void TearDown() override {
        release_sleeper();
        // A failed assertion can leave wait_key waiting for a key: give it one.
        if (game.joinable() && !done.load()) key_press('z');
        if (game.joinable()) game.join();
        key_wait_sleep = key_wait_default_sleep;
        platform.clock_ms = saved_clock;
        keyboard_test::TearDown();
    }

    // Runs wait_key on a thread standing for game_thread.
    void start_wait(int32_t seconds, int32_t given) {
        done = false;
        game = std::thread([this, seconds, given] {
            wait_key(seconds, given);
            done = true;
        });
    }
    // Blocks until wait_key has asked for `count` waits in total (so it has polled
    // that often without returning). Gives up after 10 s so a fault cannot hang ctest.
    static bool polls_reach(size_t count) {
        std::unique_lock<std::mutex> lock(sleeper_mutex);
        return sleeper_changed.wait_for(lock, std::chrono::seconds(10),
                                        [count] { return sleeps.size() >= count; });
    }
    static size_t poll_count() {
        std::lock_guard<std::mutex> lock(sleeper_mutex);
        return sleeps.size();
    }
    // Holds the game thread in its next wait; returns the count of waits asked for so
    // far, read under the same lock, so that next wait is number count + 1.
    static size_t hold_sleeper() {
        std::lock_guard<std::mutex> lock(sleeper_mutex);
        hold_in_sleep = true;
        return sleeps.size();
    }
    static void release_sleeper() {
        {
            std::lock_guard<std::mutex> lock(sleeper_mutex);
            hold_in_sleep = false;
        }
        sleeper_changed.notify_all();
    }
    void finish() {
        if (game.joinable()) game.join();
    }

    uint64_t (*saved_clock)() = nullptr;
    std::thread game;
    std::atomic<bool> done{false};
};

TEST_F(wait_key_test, returns_on_a_new_press_and_leaves_it_queued) {
    start_wait(0, 0);
    ASSERT_TRUE(polls_reach(3));
    EXPECT_FALSE(done.load());
    on_key_down('k', 0, 0);
    finish();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(queued_entries(), (std::vector<key_entry>{{'k', 0x25}}));
}

// The hook a front end follows the game's waits with: called before every sleep of a
// wait for any key, never in a timed wait (a pause of the game's, not a wait for a key).
std::atomic<int> any_key_hook_calls{0}, queued_key_hook_calls{0};
void count_hook_call(bool any_key) {
    (any_key ? any_key_hook_calls : queued_key_hook_calls).fetch_add(1);
}

TEST_F(wait_key_test, the_wait_hook_comes_before_each_sleep_of_a_wait_for_any_key) {
    any_key_hook_calls = 0;
    queued_key_hook_calls = 0;
    key_wait_hook = count_hook_call;
    start_wait(0, 0);
    ASSERT_TRUE(polls_reach(2));
    const size_t sleeps_seen = poll_count();
    EXPECT_GE(any_key_hook_calls.load(), static_cast<int>(sleeps_seen));
    on_key_down('k', 0, 0);
    finish();
    const int calls_while_waiting = any_key_hook_calls.load();
    advance_clock = true;
    start_wait(1, 1);  // a timed wait
    finish();
    key_wait_hook = nullptr;
    EXPECT_EQ(any_key_hook_calls.load(), calls_while_waiting);
    EXPECT_EQ(queued_key_hook_calls.load(), 0);
}

TEST_F(wait_key_test, returns_when_shift_is_pressed) {
    start_wait(0, 0);
    ASSERT_TRUE(polls_reach(2));
    on_special_down(112, 0, 0);
    finish();
    EXPECT_TRUE(done.load());
    EXPECT_TRUE(queued_entries().empty());
}

TEST_F(wait_key_test, returns_when_caps_lock_turns_on) {
    start_wait(0, 0);
    ASSERT_TRUE(polls_reach(2));
    fake_key_states[pk_caps_lock] = 1;
    check_lock_keys();
    finish();
    EXPECT_TRUE(done.load());
}

TEST_F(wait_key_test, release_and_earlier_keys_do_not_end_it) {
    on_key_down('a', 0, 0);
    on_key_down('b', 0, 0);
    start_wait(0, 0);
    ASSERT_TRUE(polls_reach(3));
    on_key_up('a', 0, 0);
    fake_key_states[pk_caps_lock] = 0;
    check_lock_keys();  // nothing changed: no press
    size_t after_release = poll_count();
    ASSERT_TRUE(polls_reach(after_release + 5));
    EXPECT_FALSE(done.load());
    on_key_down('c', 0, 0);
    finish();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(queued_entries().size(), 3u);
}

TEST_F(wait_key_test, duration_ends_with_the_exact_remainder) {
    advance_clock = true;
    wait_key(2, 1);  // the injected waits move the clock, so this runs on its own
    std::vector<uint32_t> expected(222, 9);
    expected.push_back(2);
    EXPECT_EQ(sleeps, expected);
    EXPECT_EQ(fake_now.load(), 3000u);
}

TEST_F(wait_key_test, duration_counts_time_not_polls) {
    advance_clock = true;
    clock_step_after_sleep = 400;  // a slow machine: each wait takes 400 ms
    wait_key(1, 1);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{9, 9, 9}));  // 0, 400, 800 elapsed; returns at 1200
}

TEST_F(wait_key_test, remainder_at_nine_ms_is_the_final_wait) {
    advance_clock = true;
    fake_now = 1000;
    clock_step_after_sleep = 991;
    wait_key(1, 1);  // 1000 left: wait 9 (clock +991); 9 left: final wait of 9
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{9, 9}));
}

TEST_F(wait_key_test, negative_duration_waits_for_a_key) {
    advance_clock = true;  // time passes, yet only a key ends the wait
    start_wait(-5, 1);
    ASSERT_TRUE(polls_reach(500));
    EXPECT_FALSE(done.load());
    on_key_down('x', 0, 0);
    finish();
    EXPECT_TRUE(done.load());
}

TEST_F(wait_key_test, press_during_a_timed_wait_ends_it_early) {
    start_wait(60, 1);
    ASSERT_TRUE(polls_reach(3));
    EXPECT_FALSE(done.load());
    on_special_down(1, 0, 0);
    finish();
    EXPECT_TRUE(done.load());
}

TEST_F(wait_key_test, clock_going_back_ends_a_timed_wait) {
    advance_clock = true;
    clock_step_after_sleep = -500;
    wait_key(5, 1);
    EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(wait_key_test, pending_error_returns_at_once) {
    pending_error.store(53);
    start_wait(0, 0);
    finish();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(poll_count(), 0u);
    pending_error.store(0);
}

TEST_F(wait_key_test, pause_during_the_wait_stalls_it_until_the_next_key) {
    start_wait(0, 0);
    ASSERT_TRUE(polls_reach(2));
    size_t held_at = hold_sleeper();
    ASSERT_TRUE(polls_reach(held_at + 1));  // the game thread is now inside a wait
    key_press(100019);                      // Pause
    key_release(100019);
    EXPECT_EQ(pause_active.load() & 1, 1);
    size_t polls_before = poll_count();
    release_sleeper();
    // The next poll runs the statement hook, which stalls while the pause lasts: no
    // further wait is asked for and the call does not return.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(poll_count(), polls_before);
    on_key_down('r', 0, 0);
    finish();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(pause_active.load() & 1, 0);
    EXPECT_TRUE(queued_entries().empty());  // neither Pause nor the resuming key
}

TEST_F(wait_key_test, default_wait_ends_early_on_a_press) {
    key_wait_sleep = key_wait_default_sleep;
    key_wake.store(0);
    std::thread presser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        key_press('a');
    });
    // A long wait that only the press can end (the test would take 100 s otherwise).
    key_wait_default_sleep(100000);
    presser.join();
    EXPECT_EQ(key_wake.load(), 1);
}
}  // namespace
