// The keyboard queue in low memory (keyboard_queue.h).
#include "runtime/display/keyboard_queue.h"

#include <atomic>

#include "runtime/control/low_memory.h"
#include "runtime/control/shared_flags.h"

namespace {
// Keeps a ring of two-byte key entries in low_memory itself, with the head and tail bytes as its
// bookkeeping. An append fills the slot at the tail and then publishes the new tail; a take reads
// the slot at the head and then publishes the new head. Each side moves its own index and only
// looks at the other's, so no lock is needed; key_buffer_clear alone writes both.
constexpr size_t head_offset = 0x41A;
constexpr size_t tail_offset = 0x41C;

std::atomic_ref<uint8_t> queue_byte(size_t offset) {
    return std::atomic_ref<uint8_t>(low_memory[offset]);
}
}  // namespace

bool key_buffer_empty() {
    return queue_byte(head_offset).load(std::memory_order_acquire) ==
           queue_byte(tail_offset).load(std::memory_order_acquire);
}

void key_buffer_clear() {
    // The high bytes of the two index words; append and take leave them alone, as their offsets
    // stay below 62.
    queue_byte(head_offset + 1).store(0, std::memory_order_relaxed);
    queue_byte(tail_offset + 1).store(0, std::memory_order_relaxed);
    queue_byte(head_offset).store(key_buffer_first, std::memory_order_release);
    queue_byte(tail_offset).store(key_buffer_first, std::memory_order_release);
}

bool key_buffer_append(key_entry entry) {
    uint8_t tail = queue_byte(tail_offset).load(std::memory_order_relaxed);
    // Tail 58 moves to 60, and 60 wraps to 30. A new tail equal to the head would read as empty,
    // so one slot stays unused.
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
    // Pairs with the release in key_buffer_append, so the entry's bytes are there to read.
    if (head == queue_byte(tail_offset).load(std::memory_order_acquire)) return false;
    entry->first = queue_byte(0x400 + head).load(std::memory_order_relaxed);
    entry->second = queue_byte(0x401 + head).load(std::memory_order_relaxed);
    uint8_t new_head = static_cast<uint8_t>(head + 2 == key_buffer_end ? key_buffer_first : head + 2);
    // Stored after both reads, because the writer may reuse the slot from here on.
    queue_byte(head_offset).store(new_head, std::memory_order_release);
    return true;
}

void key_buffer_notify() {
    wake_game_thread();
}
