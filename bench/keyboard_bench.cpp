// The cost of a menu that polls read_key in a tight loop while nobody types, and how
// soon a key queued by the window thread reaches such a loop.
//
//   idle_read_key_poll: counters cpu_percent_of_core (process CPU time / wall time
//     while polling an empty queue for 2 s, until a key typed then ends the loop;
//     wanted: under 0.1, as read_key sleeps once the loop is plainly waiting) and
//     polls_per_second.
//   key_to_routine_latency: a second thread queues a key at random moments; counters
//     mean_us and max_us from just before key_press to read_key returning it
//     (wanted: max under 5000).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>

#include "runtime/display/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/values/rt_string.h"

namespace {
using steady = std::chrono::steady_clock;

void quiet_keyboard() {
    platform_key_state_override = [](platform_key_state_id) { return 0; };
    keyboard_startup();
}

void idle_read_key_poll(benchmark::State& state) {
    quiet_keyboard();
    for (auto _ : state) {
        const auto wall_start = steady::now();
        const std::clock_t cpu_start = std::clock();
        // The waiting loop sleeps until a key: someone types one after 2 s.
        std::thread typist([] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            key_press('a');
            key_release('a');
        });
        long polls = 0;
        for (bool got = false; !got; ++polls) {
            uint32_t mark = temp_mark();
            got = read_key()->length > 0;
            release_temporaries(mark);
        }
        typist.join();
        const double cpu_s = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        const double wall_s = std::chrono::duration<double>(steady::now() - wall_start).count();
        state.counters["cpu_percent_of_core"] = 100.0 * cpu_s / wall_s;
        state.counters["polls_per_second"] = static_cast<double>(polls) / wall_s;
    }
}
BENCHMARK(idle_read_key_poll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void key_to_routine_latency(benchmark::State& state) {
    quiet_keyboard();
    constexpr int keys = 200;
    for (auto _ : state) {
        std::atomic<int64_t> pressed_at_ns{0};
        std::atomic<bool> taken{true};
        std::thread window_thread([&] {
            std::mt19937 random(12345);
            std::uniform_int_distribution<int> gap_us(1000, 9000);
            for (int i = 0; i < keys; ++i) {
                while (!taken.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::this_thread::sleep_for(std::chrono::microseconds(gap_us(random)));
                taken.store(false);
                pressed_at_ns.store(steady::now().time_since_epoch().count());
                key_press('a');
                key_release('a');
            }
        });
        double total_us = 0, max_us = 0;
        for (int got = 0; got < keys;) {
            uint32_t mark = temp_mark();
            rt_string* key = read_key();
            if (key->length > 0) {
                const double us =
                    static_cast<double>(steady::now().time_since_epoch().count() - pressed_at_ns.load()) /
                    1000.0;
                total_us += us;
                if (us > max_us) max_us = us;
                ++got;
                taken.store(true);
            }
            release_temporaries(mark);
        }
        window_thread.join();
        state.counters["mean_us"] = total_us / keys;
        state.counters["max_us"] = max_us;
    }
}
BENCHMARK(key_to_routine_latency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
