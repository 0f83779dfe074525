// Handle lists: fixed-size records named by small positive integer handles.
// Records never move once allocated (blocks are never reallocated), so a pointer
// obtained from list_get stays usable while the handle is live, and list_get needs
// no lock. Removed handles are reissued newest first, with their data zeroed.
// A list made by list_new_locked may be added to and removed from by several threads
// (add lock, then free lock; never the other way round); a plain list is one thread's.
#pragma once

#include <atomic>
#include <cstdint>

struct platform_mutex;

constexpr int handle_list_max_blocks = 63;

struct handle_list {
    uint32_t record_size;  // bytes of user data per record
    uint32_t stride;       // record_size + 4: each record is followed by its 32-bit handle word
    uint8_t* current_block;
    uint32_t used;      // slots taken from current_block
    uint32_t capacity;  // slots current_block has
    uint8_t* blocks[handle_list_max_blocks];
    uint32_t block_count;
    int32_t* free_stack;  // handles given back; top = most recently freed
    uint32_t free_count;
    uint32_t free_capacity;
    int32_t* previous_free_stack;  // array replaced at the last growth (kept one growth longer)
    // index[h] is the record of handle h (1-based). Published with release stores so
    // list_get can run beside a concurrent list_add.
    std::atomic<uint8_t**> index;
    std::atomic<int32_t> highest;  // largest handle ever issued
    uint32_t index_capacity;
    // Every index replaced by a growth. A lock-free reader may have loaded any of them
    // just before a growth and still be reading it, however many growths follow, so
    // they are kept for the list's life (together under twice the final index size).
    uint8_t** retired_indices[handle_list_max_blocks];
    uint32_t retired_count;
    platform_mutex* add_lock;   // null on an unlocked list
    platform_mutex* free_lock;  // null on an unlocked list
};

handle_list* list_new(uint32_t record_size);
handle_list* list_new_locked(uint32_t record_size);
// Handle of a record whose user data is all zero; 0 when no memory could be had.
int32_t list_add(handle_list* list);
// -1 when the handle was live and is now free, 0 when it was not live.
int32_t list_remove(handle_list* list, int32_t handle);
// The record of a live handle, or null. Lock-free.
void* list_get(const handle_list* list, int32_t handle);
// The handle word stored after a record (0 once removed).
int32_t list_handle_of(const handle_list* list, const void* record);
inline int32_t list_highest(const handle_list* list) {
    return list->highest.load(std::memory_order_acquire);
}
