#include "runtime/control/shared_flags.h"

#include "runtime/control/low_memory.h"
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

alignas(64) uint8_t low_memory[low_memory_size];
uint8_t work_area[65536];

void set_bios_tick_count(uint32_t ticks) {
    // Byte stores: the game may read the block at any time; 0x46F stays untouched.
    std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset])
        .store(ticks & 0xFF, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset + 1])
        .store((ticks >> 8) & 0xFF, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset + 2])
        .store((ticks >> 16) & 0xFF, std::memory_order_relaxed);
}

uint32_t bios_tick_count() {
    uint32_t b0 =
        std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset]).load(std::memory_order_relaxed);
    uint32_t b1 =
        std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset + 1]).load(std::memory_order_relaxed);
    uint32_t b2 =
        std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset + 2]).load(std::memory_order_relaxed);
    return b0 | (b1 << 8) | (b2 << 16);
}
