// The wake-ups and gates the threads sleep on: no signal or change is lost between a
// thread's last look at its work and its sleep, and a timed wait ends.
// A lost wake-up shows as a wait that runs into its 10 s guard (or a hung test).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/platform/platform.h"

namespace {
constexpr int guard_ms = 10000;

struct owned_gate {
    platform_gate* gate = gate_create();
    ~owned_gate() { gate_destroy(gate); }
};
struct owned_wake {
    platform_wake* wake = platform_wake_create();
    ~owned_wake() { platform_wake_destroy(wake); }
};
constexpr int turns = 2000;

std::atomic<int> turn{0};  // whose turn: even the first thread's, odd the second's
bool first_may_go() {
    return turn.load() % 2 == 0;
}
bool second_may_go() {
    return turn.load() % 2 == 1;
}

// Two threads hand a turn back and forth, each through its own gate, the way the window
// thread hands keys to the game thread. With a null gate the waits poll.
void pass_turns(platform_gate* first_gate, platform_gate* second_gate, int count) {
    turn.store(0);
    std::atomic<int> second_misses{0};
    std::thread second([&] {
        for (int i = 0; i < count; i++) {
            if (!gate_wait(second_gate, second_may_go, guard_ms)) second_misses.fetch_add(1);
            turn.fetch_add(1);
            gate_open(first_gate);
        }
    });
    int first_misses = 0;
    for (int i = 0; i < count; i++) {
        if (!gate_wait(first_gate, first_may_go, guard_ms)) first_misses++;
        turn.fetch_add(1);
        gate_open(second_gate);
    }
    if (!gate_wait(first_gate, first_may_go, guard_ms)) first_misses++;
    second.join();
    EXPECT_EQ(first_misses, 0);
    EXPECT_EQ(second_misses.load(), 0);
    EXPECT_EQ(turn.load(), 2 * count);
}

TEST(gate, a_turn_passed_back_and_forth_is_never_missed) {
    owned_gate first, second;
    pass_turns(first.gate, second.gate, turns);
}

TEST(gate, without_a_gate_the_waits_still_see_each_turn) {
    pass_turns(nullptr, nullptr, 20);
}

bool never() {
    return false;
}
bool always() {
    return true;
}

TEST(gate, a_timed_wait_ends_false_when_nothing_changes) {
    owned_gate owned;
    platform_gate* gate = owned.gate;
    ASSERT_NE(gate, nullptr);
    EXPECT_FALSE(gate_wait(gate, never, 20));
    EXPECT_FALSE(gate_wait(gate, never, 0));
    EXPECT_FALSE(gate_wait(nullptr, never, 20));
}

TEST(gate, a_wait_on_what_is_already_there_returns_at_once_true) {
    owned_gate owned;
    platform_gate* gate = owned.gate;
    EXPECT_TRUE(gate_wait(gate, always, -1));
    EXPECT_TRUE(gate_wait(gate, always, 0));
    EXPECT_TRUE(gate_wait(nullptr, always, -1));
}

TEST(gate, an_opening_with_nothing_changed_does_not_end_an_unlimited_wait) {
    owned_gate owned;
    platform_gate* gate = owned.gate;
    std::atomic<int> ready{0};
    static std::atomic<int>* seen = nullptr;
    seen = &ready;
    std::atomic<int> returned{0};
    std::thread waiter([&] {
        gate_wait(
            gate, [] { return seen->load() != 0; }, -1);
        returned.store(1);
    });
    for (int i = 0; i < 50; i++) {
        gate_open(gate);  // nothing changed: the waiter looks again and sleeps on
        platform_sleep_ms(1);
    }
    EXPECT_EQ(returned.load(), 0);
    ready.store(1);
    gate_open(gate);
    waiter.join();
    EXPECT_EQ(returned.load(), 1);
}

// The frame thread's wake-up: a signal given before the sleep is kept, so a ping-pong of
// wake-ups with unlimited waits ends (a lost one hangs it).
TEST(wake, signals_given_before_the_sleep_are_kept) {
    owned_wake second_wake, first_wake;
    platform_wake* to_second = second_wake.wake;
    platform_wake* to_first = first_wake.wake;
    ASSERT_NE(to_second, nullptr);
    ASSERT_NE(to_first, nullptr);
    std::atomic<int> count{0};
    std::thread second([&] {
        for (int i = 0; i < turns; i++) {
            platform_wake_wait(to_second, -1, -1);
            count.fetch_add(1);
            platform_wake_signal(to_first);
        }
    });
    for (int i = 0; i < turns; i++) {
        platform_wake_signal(to_second);
        platform_wake_wait(to_first, -1, -1);
    }
    second.join();
    EXPECT_EQ(count.load(), turns);
}

TEST(wake, several_signals_wake_once_and_a_timed_wait_ends) {
    owned_wake owned;
    platform_wake* wake = owned.wake;
    ASSERT_NE(wake, nullptr);
    platform_wake_signal(wake);
    platform_wake_signal(wake);
    platform_wake_signal(wake);
    const uint64_t start = platform_default_clock_ms();
    platform_wake_wait(wake, -1, guard_ms);  // takes the one kept signal
    platform_wake_wait(wake, -1, 30);        // nothing left: the time ends it
    const uint64_t waited = platform_default_clock_ms() - start;
    EXPECT_GE(waited, 20u);
    EXPECT_LT(waited, static_cast<uint64_t>(guard_ms));
}
}  // namespace
