// The queue in low memory, and the game thread's side of the keyboard: read_key takes
// one entry without waiting for a key; wait_key waits for a new press or a duration.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "runtime/control/low_memory.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/keyboard_queue.h"
#include "runtime/platform/platform.h"

void (*key_wait_sleep)(uint32_t ms) = key_wait_default_sleep;

namespace {
constexpr size_t head_offset = 0x41A;
constexpr size_t tail_offset = 0x41C;

// The game polls read_key in a tight loop while a menu waits; an empty queue makes it
// wait up to this long for a key instead of spinning. A key press, and anything that
// wants the game at a statement boundary (pause, stop), ends the wait at once, so the
// limit only sets how often an idle menu wakes: the cadence of wait_key's own polls.
constexpr auto empty_queue_wait = std::chrono::milliseconds(9);

std::mutex wake_mutex;
std::condition_variable wake_condition;

std::atomic_ref<uint8_t> queue_byte(size_t offset) {
    return std::atomic_ref<uint8_t>(low_memory[offset]);
}

bool queue_empty() {
    return queue_byte(head_offset).load(std::memory_order_acquire) ==
           queue_byte(tail_offset).load(std::memory_order_acquire);
}
}  // namespace

void key_buffer_clear() {
    queue_byte(head_offset + 1).store(0, std::memory_order_relaxed);
    queue_byte(tail_offset + 1).store(0, std::memory_order_relaxed);
    queue_byte(head_offset).store(key_buffer_first, std::memory_order_release);
    queue_byte(tail_offset).store(key_buffer_first, std::memory_order_release);
}

bool key_buffer_append(key_entry entry) {
    uint8_t tail = queue_byte(tail_offset).load(std::memory_order_relaxed);
    uint8_t new_tail = static_cast<uint8_t>(tail + 2 == key_buffer_end ? key_buffer_first : tail + 2);
    // Acquire: the reader has finished with the slot before it moved the head past it.
    if (new_tail == queue_byte(head_offset).load(std::memory_order_acquire)) return false;
    queue_byte(0x400 + tail).store(entry.first, std::memory_order_relaxed);
    queue_byte(0x401 + tail).store(entry.second, std::memory_order_relaxed);
    // Release: both bytes are visible before the reader sees the new tail.
    queue_byte(tail_offset).store(new_tail, std::memory_order_release);
    return true;
}

bool key_buffer_take(key_entry* entry) {
    uint8_t head = queue_byte(head_offset).load(std::memory_order_relaxed);
    if (head == queue_byte(tail_offset).load(std::memory_order_acquire)) return false;
    entry->first = queue_byte(0x400 + head).load(std::memory_order_relaxed);
    entry->second = queue_byte(0x401 + head).load(std::memory_order_relaxed);
    uint8_t new_head = static_cast<uint8_t>(head + 2 == key_buffer_end ? key_buffer_first : head + 2);
    queue_byte(head_offset).store(new_head, std::memory_order_release);
    return true;
}

void key_buffer_notify() {
    // Taking the lock orders the press before a waiter's check of its condition, so a
    // press between that check and the wait cannot be missed.
    { std::lock_guard<std::mutex> lock(wake_mutex); }
    wake_condition.notify_all();
}

void key_wait_default_sleep(uint32_t ms) {
    std::unique_lock<std::mutex> lock(wake_mutex);
    wake_condition.wait_for(lock, std::chrono::milliseconds(ms), [] { return key_wake.load() != 0; });
}

rt_string* read_key() {
    if (pending_error.load() != 0) return string_new(0, true);
    if (queue_empty()) {
        std::unique_lock<std::mutex> lock(wake_mutex);
        wake_condition.wait_for(lock, empty_queue_wait,
                                [] { return !queue_empty() || event_pending.load() != 0; });
    }
    rt_string* r = string_new(2, true);
    key_entry entry{};
    if (!key_buffer_take(&entry)) {
        r->length = 0;
        return r;
    }
    r->data[0] = entry.first;
    r->data[1] = entry.second;
    // An extended key keeps both bytes; a character (or a queued 0, 0) gives one.
    if (entry.first != 0 || entry.second == 0) r->length = 1;
    return r;
}

void wait_key(int32_t seconds, int32_t seconds_given) {
    if (pending_error.load() != 0) return;
    key_wake.store(0);
    double start = 0;
    // Without a duration there is no start time to measure from: wait for a key.
    double duration = seconds_given ? seconds * 1000.0 : 0.0;
    if (seconds_given) start = static_cast<double>(clock_ms());
    for (;;) {
        statement_hook(0, 0, nullptr);
        if (key_wake.load() != 0) return;
        if (stop_requested.load() != 0) return;
        if (!(duration > 0)) {
            key_wait_sleep(9);
            continue;
        }
        double now = static_cast<double>(clock_ms());
        if (start > now) return;
        double elapsed = now - start;
        if (elapsed >= duration) return;
        int64_t remaining = static_cast<int64_t>(duration - elapsed);
        if (remaining == 0) remaining = 1;
        if (remaining <= 9) {
            key_wait_sleep(static_cast<uint32_t>(remaining));
            return;
        }
        key_wait_sleep(9);
    }
}
