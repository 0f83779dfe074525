// The floating-point exception signal reaches the handler the game installs.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include "runtime/platform/platform_fpu.h"

namespace {
std::atomic<int> handler_calls{0};
void count_call() {
    handler_calls.fetch_add(1);
}

TEST(fpu, the_signal_runs_the_installed_handler_each_time) {
    platform_on_fpu_exception(count_call);
    std::raise(SIGFPE);
    std::raise(SIGFPE);
    EXPECT_EQ(handler_calls.load(), 2);
}
}  // namespace
