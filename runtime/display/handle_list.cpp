// Handle lists: blocks of records that never move, an index from handle to record and
// a stack of freed handles. See handle_list.h for the threading rules.
#include "runtime/display/handle_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/display/alert.h"
#include "runtime/platform/platform.h"

namespace {
// The handle word sits after the user data, 4-byte aligned; whole records are kept
// 8-byte aligned so that records holding pointers or doubles stay aligned.
uint32_t handle_word_offset(const handle_list* list) {
    // Rounds up to a multiple of 4: a record_size of 5 puts the word at offset 8, and 8 stays 8.
    return (list->record_size + 3u) & ~3u;
}

int32_t* handle_word(const handle_list* list, const void* record) {
    return reinterpret_cast<int32_t*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(record)) +
                                      handle_word_offset(list));
}

// Acquire pairs with the release in store_word: a thread that sees a nonzero word also sees the
// record data zeroed before it.
int32_t load_word(const handle_list* list, const void* record) {
    return std::atomic_ref<int32_t>(*handle_word(list, record)).load(std::memory_order_acquire);
}

void store_word(const handle_list* list, void* record, int32_t value) {
    std::atomic_ref<int32_t>(*handle_word(list, record)).store(value, std::memory_order_release);
}

handle_list* make_list(uint32_t record_size) {
    // Value-initialisation leaves counts at 0 and pointers null, so the first add allocates the
    // first block and index.
    auto* list = new (std::nothrow) handle_list{};
    if (list == nullptr) return nullptr;
    list->record_size = record_size;
    // Rounded data size plus the 4-byte handle word, rounded up to 8: a record_size of 5 gives 8 +
    // 4, so a stride of 16.
    list->stride = (((record_size + 3u) & ~3u) + 4u + 7u) & ~7u;
    return list;
}

// Room for handle h in the index. The replaced array is retired, never freed: a reader
// that loaded it just before may still be using it.
bool grow_index(handle_list* list, uint32_t needed) {
    if (needed <= list->index_capacity) return true;
    // Capacity counts handles and runs 1, 3, 7, 15; the array gets one extra entry because slot 0
    // is unused.
    uint32_t capacity = list->index_capacity * 2 + 1;
    if (capacity < needed) capacity = needed;
    auto* grown = static_cast<uint8_t**>(calloc(capacity + 1, sizeof(uint8_t*)));
    if (grown == nullptr) return false;
    uint8_t** current = list->index.load(std::memory_order_relaxed);
    if (current != nullptr) memcpy(grown, current, (list->index_capacity + 1) * sizeof(uint8_t*));
    if (current != nullptr) {
        // With no room to retire the old array the growth fails and the current index stays in
        // place.
        if (list->retired_count >= static_cast<uint32_t>(handle_list_max_blocks)) {
            free(grown);
            return false;
        }
        list->retired_indices[list->retired_count++] = current;
    }
    list->index.store(grown, std::memory_order_release);
    list->index_capacity = capacity;
    return true;
}

// Call with free_lock held. Unlike the index, the stack is touched only under that lock, so old
// arrays need not be kept for good.
bool grow_free_stack(handle_list* list) {
    uint32_t capacity = list->free_capacity * 2 + 1;
    auto* grown = static_cast<int32_t*>(malloc((capacity + 1) * sizeof(int32_t)));
    if (grown == nullptr) return false;
    if (list->free_stack != nullptr) memcpy(grown, list->free_stack, list->free_count * sizeof(int32_t));
    free(list->previous_free_stack);
    list->previous_free_stack = list->free_stack;
    list->free_stack = grown;
    list->free_capacity = capacity;
    return true;
}

// Call with add_lock held. Reuses the newest freed handle if there is one, otherwise takes the
// next slot of the current block. Returns 0 on failure.
int32_t add_record(handle_list* list) {
    mutex_lock(list->free_lock);
    if (list->free_count > 0) {
        int32_t h = list->free_stack[--list->free_count];
        uint8_t* record = list->index.load(std::memory_order_relaxed)[h];
        // The handle word lies outside the cleared bytes and is still 0, so list_get returns null
        // for this handle until store_word below.
        memset(record, 0, list->record_size);
        store_word(list, record, h);
        mutex_unlock(list->free_lock);
        return h;
    }
    mutex_unlock(list->free_lock);
    // True only when the current block is full, so moving on wastes no slots. Blocks hold 1, 3, 7,
    // 15 and so on.
    if (list->used + 1 > list->capacity) {
        if (list->block_count >= static_cast<uint32_t>(handle_list_max_blocks)) return 0;
        uint32_t capacity = list->capacity * 2 + 1;
        // calloc supplies the zeroed user data that a new handle promises.
        auto* block = static_cast<uint8_t*>(calloc(capacity, list->stride));
        if (block == nullptr) {
            alert("list_add: failed to allocate new buffer, structure size:");
            alert_number(static_cast<int64_t>(list->stride));
            return 0;
        }
        list->current_block = block;
        list->used = 0;
        list->capacity = capacity;
        list->blocks[list->block_count++] = block;
    }
    int32_t h = list->highest.load(std::memory_order_relaxed) + 1;
    // On failure neither used nor highest has changed, so the next call tries the same slot and
    // handle again.
    if (!grow_index(list, static_cast<uint32_t>(h))) {
        alert("list_add: failed to allocate new buffer, structure size:");
        alert_number(static_cast<int64_t>(list->stride));
        return 0;
    }
    uint8_t* record = list->current_block + static_cast<size_t>(list->used) * list->stride;
    ++list->used;
    store_word(list, record, h);
    // The slot is written before the handle becomes visible to list_get.
    list->index.load(std::memory_order_relaxed)[h] = record;
    // Stored last: a reader that sees h here also sees an index large enough for it and the filled
    // slot.
    list->highest.store(h, std::memory_order_release);
    return h;
}
}  // namespace

handle_list* list_new(uint32_t record_size) {
    return make_list(record_size);
}

handle_list* list_new_locked(uint32_t record_size) {
    handle_list* list = make_list(record_size);
    if (list == nullptr) return nullptr;
    list->add_lock = mutex_create();
    list->free_lock = mutex_create();
    return list;
}

int32_t list_add(handle_list* list) {
    mutex_lock(list->add_lock);
    int32_t h = add_record(list);
    mutex_unlock(list->add_lock);
    return h;
}

int32_t list_remove(handle_list* list, int32_t handle) {
    int32_t result = 0;
    mutex_lock(list->free_lock);
    if (handle >= 1 && handle <= list->highest.load(std::memory_order_acquire)) {
        uint8_t* record = list->index.load(std::memory_order_acquire)[handle];
        // A zero word means already freed, which keeps a handle from entering the stack twice. If
        // the stack cannot grow, the handle stays live and the result is 0.
        if (load_word(list, record) != 0 &&
            (list->free_count < list->free_capacity || grow_free_stack(list))) {
            list->free_stack[list->free_count++] = handle;
            // Only the word is cleared; the user data stays until the handle is reissued.
            store_word(list, record, 0);
            result = -1;
        }
    }
    mutex_unlock(list->free_lock);
    return result;
}

void* list_get(const handle_list* list, int32_t handle) {
    // highest must be read before the index: an index loaded afterwards is sure to cover the
    // handle.
    if (handle <= 0 || handle > list->highest.load(std::memory_order_acquire)) return nullptr;
    uint8_t* record = list->index.load(std::memory_order_acquire)[handle];
    return load_word(list, record) != 0 ? record : nullptr;
}

// Reads at a fixed distance from record, so the pointer must be the start of a record in this same
// list.
int32_t list_handle_of(const handle_list* list, const void* record) {
    return load_word(list, record);
}
