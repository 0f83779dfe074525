#include "runtime/control/shared_flags.h"

#include "runtime/platform/platform.h"

std::atomic<int> event_pending{0};
std::atomic<unsigned> pending_error{0};
std::atomic<uint8_t> stop_requested{0};
std::atomic<uint8_t> program_stopping{0};
std::atomic<int> close_requests{0};
std::atomic<int> program_handles_close{0};
std::atomic<uint8_t> pause_active{0};
std::atomic<int> threads_parked{0};
std::atomic<int> autodisplay{1};
std::atomic<int> frame_thread_started{0};
std::atomic<int> game_thread_running{0};

uint32_t start_clock = 0;
int32_t start_ms_of_day = 0;

uint64_t clock_ms() {
    return platform.clock_ms();
}

namespace {
platform_wake* frame_wake = nullptr;  // made before the threads start, never freed

// Made at first use by whichever thread comes first, never freed.
platform_gate* game_gate() {
    static platform_gate* const gate = gate_create();
    return gate;
}
// The timer thread has nothing armed in this program; it sleeps until a stop is asked
// for instead of waking every millisecond.
platform_gate* timer_gate() {
    static platform_gate* const gate = gate_create();
    return gate;
}
}  // namespace

void wake_ups_startup() {
    if (frame_wake == nullptr) frame_wake = platform_wake_create();
}

void wake_frame_thread() {
    platform_wake_signal(frame_wake);
}

void frame_thread_sleep(int fd, int timeout_ms) {
    platform_wake_wait(frame_wake, fd, timeout_ms);
}

void request_program_stop() {
    program_stopping.store(1);
    wake_frame_thread();
}

void wake_game_thread() {
    gate_open(game_gate());
}

bool (*game_thread_wait_hook)(bool (*ready)(), int64_t timeout_ms) = nullptr;

bool game_thread_wait(bool (*ready)(), int64_t timeout_ms) {
    if (game_thread_wait_hook != nullptr) return game_thread_wait_hook(ready, timeout_ms);
    return gate_wait(game_gate(), ready, timeout_ms);
}

void request_stop() {
    stop_requested.store(1);
    event_pending.store(1);
    wake_game_thread();  // a game thread waiting for a key goes to its statement hook now
    gate_open(timer_gate());
}

void timer_thread_wait_for_stop() {
    gate_wait(
        timer_gate(), [] { return stop_requested.load() != 0; }, -1);
}
