// The emulated low memory and its tick count (low_memory.h).
#include "runtime/control/low_memory.h"

#include <atomic>
#include <cstring>

#include "runtime/control/shared_flags.h"

alignas(64) uint8_t low_memory[low_memory_size];
uint8_t work_area[65536];
bool low_memory_as_loaded = false;

void set_bios_tick_count(uint32_t ticks) {
    // Byte stores: the game may read the block at any time; 0x46F stays untouched.
    std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset])
        .store(ticks & 0xFF, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset + 1])
        .store((ticks >> 8) & 0xFF, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset + 2])
        .store((ticks >> 16) & 0xFF, std::memory_order_relaxed);
}

void update_bios_tick_count() {
    const uint32_t ms =
        (static_cast<uint32_t>(clock_ms()) - start_clock + static_cast<uint32_t>(start_ms_of_day)) %
        86400000u;
    set_bios_tick_count(static_cast<uint32_t>(ms * 0.0182));
}

uint32_t bios_tick_count() {
    update_bios_tick_count();
    uint32_t b0 =
        std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset]).load(std::memory_order_relaxed);
    uint32_t b1 =
        std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset + 1]).load(std::memory_order_relaxed);
    uint32_t b2 =
        std::atomic_ref<uint8_t>(low_memory[bios_tick_count_offset + 2]).load(std::memory_order_relaxed);
    return b0 | (b1 << 8) | (b2 << 16);
}

namespace {
// Read a word at a time: a byte-wise memcmp is slow where the code runs unvectorised, as
// the browser's first pass over a fresh module does.
bool all_zero(const uint8_t* bytes, size_t n) {
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, sizeof word);
        any |= word;
    }
    for (; i < n; ++i) any |= bytes[i];
    return any == 0;
}
}  // namespace

void clear_block(void* block, size_t size) {
    constexpr size_t page = 4096;
    uint8_t* bytes = static_cast<uint8_t*>(block);
    for (size_t at = 0; at < size; at += page) {
        const size_t n = size - at < page ? size - at : page;
        if (!all_zero(bytes + at, n)) memset(bytes + at, 0, n);
    }
}
