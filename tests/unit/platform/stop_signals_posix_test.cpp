// SIGTERM and SIGHUP once watched: each one sent to the process wakes the thread that
// sleeps on the wake-up and is noted once, a second one is noted again, and neither ends
// the process (the orderly stop is the sleeper's to ask for).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "runtime/platform/platform.h"

namespace {
// Long enough for any loaded machine; a wake-up that never comes shows as a wait this long.
constexpr int guard_ms = 5000;

// The default actions back once the test is done, so a later SIGTERM ends the process again.
struct watched_stop_signals {
    platform_wake* wake = platform_wake_create();
    explicit watched_stop_signals(bool interrupts) { platform_watch_stop_signals(wake, interrupts); }
    ~watched_stop_signals() {
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        platform_wake_destroy(wake);
    }
};

// How long a wait on the wake-up took, up to guard_ms.
uint64_t wait_ms(platform_wake* wake) {
    const uint64_t start = platform_default_clock_ms();
    platform_wake_wait(wake, -1, guard_ms);
    return platform_default_clock_ms() - start;
}

// A run without a display (headless) also takes Ctrl+C and Ctrl+\ as the orderly stop.
TEST(stop_signals, each_signal_wakes_the_sleeper_and_is_noted_once) {
    watched_stop_signals watched(true);
    ASSERT_NE(watched.wake, nullptr);
    EXPECT_FALSE(platform_stop_signal_taken());  // none came yet
    const struct {
        const char* name;
        int number;
        int times;  // sent one after the other before the sleeper looks
    } rows[] = {
        {"SIGTERM", SIGTERM, 1},
        {"SIGHUP", SIGHUP, 1},
        {"SIGTERM again", SIGTERM, 1},
        {"two SIGHUPs (a hang-up)", SIGHUP, 2},
        {"SIGINT (Ctrl+C)", SIGINT, 1},
        {"SIGQUIT", SIGQUIT, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The sleeper on a thread of its own, as the window's loop; the signal goes to the
        // process and reaches whichever thread the system picks.
        uint64_t slept = 0;
        std::thread sleeper([&] { slept = wait_ms(watched.wake); });
        platform_sleep_ms(20);
        for (int i = 0; i < r.times; ++i) EXPECT_EQ(kill(getpid(), r.number), 0);
        sleeper.join();
        EXPECT_LT(slept, static_cast<uint64_t>(guard_ms)) << "the sleeper was not woken";
        EXPECT_TRUE(platform_stop_signal_taken());
        EXPECT_FALSE(platform_stop_signal_taken()) << "noted more than once";
        // Nothing further is pending: the next wait runs to its time.
        const uint64_t start = platform_default_clock_ms();
        platform_wake_wait(watched.wake, -1, 30);
        EXPECT_GE(platform_default_clock_ms() - start, 20u) << "a wake-up left over";
    }
}

// With a display (the window, the terminal), SIGINT keeps its own disposition: the
// terminal's raw mode never generates it, and a shell's Ctrl+C ends the program as ever.
TEST(stop_signals, interrupts_are_left_alone_unless_asked) {
    watched_stop_signals watched(false);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    ASSERT_EQ(sigaction(SIGQUIT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_DFL);
}
}  // namespace
