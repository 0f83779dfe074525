// Making and releasing runtime strings, their temporaries, and the permanent strings
// of start-up. The storage behind them is string_storage.cpp.
#include "runtime/values/rt_string.h"

#include <cstring>

#include "runtime/control/error_numbers.h"
#include "runtime/control/low_memory.h"
#include "runtime/values/string_storage.h"

// Makes runtime strings by joining a pooled descriptor to bytes in the heap, the low-memory
// segment, constant text or a caller's buffer, and undoes this on release. Strings that own heap
// or segment bytes are entered in that area's list, while constant and fixed-length ones stay out
// of both, and release follows the same split. Temporaries also go on the temp list, which callers
// unwind with temp_mark and release_temporaries. strings_startup has to place the segment before a
// segment string is made.
rt_string* empty_string = nullptr;
rt_string* one_space_string = nullptr;

rt_string* string_new(uint32_t length, bool temporary) {
    // Lengths are 32-bit signed in the descriptor; anything larger cannot be stored.
    if (length > static_cast<uint32_t>(INT32_MAX) - heap_slack)
        string_storage_failure(err_out_of_memory_string_heap);
    // The tables must exist before the size test: with heap_size still 0, compaction would set
    // heap_base by itself, and the later table check would then skip making the lists.
    ensure_string_tables();
    size_t need = static_cast<size_t>(length) + heap_slack;
    if (heap_used + need > heap_size) compact_string_heap(need);
    rt_string* s = take_descriptor();
    s->length = static_cast<int32_t>(length);
    s->data = heap_base + heap_used;
    heap_used += need;
    heap_list_append(s);
    if (temporary) register_temporary(s);
    return s;
}

rt_string* string_segment_new(uint32_t length, bool temporary) {
    if (static_cast<uint64_t>(segment_used) + length > segment_top) compact_string_segment(length);
    rt_string* s = take_descriptor();
    s->length = static_cast<int32_t>(length);
    s->data = segment_base + segment_used;
    segment_used += length;
    s->in_segment = 1;
    segment_list_append(s);
    if (temporary)
        register_temporary(s);
    else
        reserve_segment_pair(s, err_out_of_memory_permanent_string);
    return s;
}

// The text is not copied, so it must outlive the string.
rt_string* string_from_literal(const char* text, uint32_t length) {
    rt_string* s = take_descriptor();
    // Never written through: read_only is set and every writer checks it.
    s->data = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    s->length = static_cast<int32_t>(length);
    s->read_only = 1;
    register_temporary(s);
    return s;
}

rt_string* string_from_c_string(const char* text) {
    uint32_t length = text == nullptr ? 0 : static_cast<uint32_t>(strlen(text));
    return string_from_literal(text == nullptr ? "" : text, length);
}

rt_string* string_over_buffer(uint8_t* buffer, uint32_t length, bool temporary) {
    rt_string* s = take_descriptor();
    s->data = buffer;
    s->length = static_cast<int32_t>(length);
    s->fixed_length = 1;
    // A string over a buffer is never entered in segment_list, so compaction leaves its bytes
    // where they are.
    bool inside_segment =
        segment_base != nullptr && buffer > segment_base && buffer < segment_base + segment_size;
    s->in_segment = inside_segment ? 1 : 0;
    if (temporary)
        register_temporary(s);
    else if (inside_segment)
        reserve_segment_pair(s, err_out_of_memory_fixed_string);
    return s;
}

// Release a string once only: a second call would put its descriptor on the free stack twice.
void string_release(rt_string* s) {
    if (s->field_link != nullptr) {
        // Record-field bindings are not made by this program; a bound string just forgets it.
        s->field_link = nullptr;
    }
    if (s->temp_index > 0) temp_list_forget(s);
    if (!s->fixed_length && !s->read_only) {
        if (s->in_segment) {
            segment_list.entries[s->list_index] = dead_entry;
            if (s->list_index == segment_list.count - 1) --segment_list.count;
        } else {
            heap_list.entries[s->list_index] = dead_entry;
            heap_used_after_release();
        }
    }
    give_back_descriptor(s);
}

uint32_t temp_mark() {
    return temp_list.count;
}

// The mark must be at least 1, as temp_mark gives once the tables exist, because entry 0 holds
// null and not a string.
int32_t release_temporaries(uint32_t mark, int32_t value) {
    while (temp_list.count > mark) {
        --temp_list.count;
        rt_string* s = temp_list.entries[temp_list.count];
        if (s != dead_entry) string_release(s);
    }
    return value;
}

void strings_startup() {
    segment_base = low_memory + string_segment_offset;
    segment_used = segment_first_offset;
    segment_top = segment_size - 8;
    memset(segment_base + segment_top, 0, 8);  // the zeroed block at the top of the segment
    // Each permanent string takes a 4-byte pair below segment_top, so these two leave it at
    // segment_size - 16.
    empty_string = string_segment_new(0, false);
    one_space_string = string_segment_new(1, false);
    one_space_string->data[0] = ' ';
}

// ---- for tests ----------------------------------------------------------------

void string_storage_reset(size_t heap_bytes, uint32_t list_capacity) {
    // The old lists must be gone before strings_startup appends to them.
    string_tables_remake(heap_bytes, list_capacity);
    clear_block(low_memory + string_segment_offset, segment_size);
    strings_startup();
}
