// The storage behind runtime strings: the descriptor pool, the string heap, the string
// segment and the three lists. Shared by the string operations and the number texts;
// exposed for tests that check where bytes lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/values/string_record.h"

// A list entry that no longer names a string.
inline rt_string* const dead_entry = reinterpret_cast<rt_string*>(~static_cast<uintptr_t>(0));

// Entries in address order (heap and segment) or creation order (temporaries).
// The array holds capacity + 1 entries.
struct string_list {
    rt_string** entries;
    uint32_t count;
    uint32_t capacity;
};

extern string_list heap_list;
extern string_list segment_list;
extern string_list temp_list;

constexpr uint32_t descriptor_chunk_size = 65536;
constexpr uint32_t heap_slack = 32;
constexpr uint32_t segment_size = 65536;
constexpr uint32_t segment_first_offset = 256;

extern uint8_t* heap_base;
extern size_t heap_size;
extern size_t heap_used;

extern uint8_t* segment_base;  // null until strings_startup
extern uint32_t segment_used;
extern uint32_t segment_top;

// Storage failures end the program: runtime_error shows the box and exits.
[[noreturn]] void string_storage_failure(int error_number);
// The tables exist before main runs (made on first use or at load).
void ensure_string_tables();
// A 4-byte pair at the top of the segment for a permanent or fixed-length string there.
void reserve_segment_pair(rt_string* s, int collision_error);
// Registers s as a temporary (temp_list) and marks it.
void register_temporary(rt_string* s);
// The heap's fill mark after the string heap's top entry went dead.
void heap_used_after_release();

rt_string* take_descriptor();
void give_back_descriptor(rt_string* s);

// Appends s to a list and stores its position (list_index or temp_index).
void heap_list_append(rt_string* s);
void segment_list_append(rt_string* s);
void temp_list_append(rt_string* s);

void compact_string_heap(size_t need);
void compact_string_segment(uint32_t need);

// Writes length and data offset of s into its 4-byte pair in the segment, if it has one.
void write_segment_pair(rt_string* s);

// Marks the temp_list entry of s dead and drops dead entries from the top.
void temp_list_forget(rt_string* s);

// ---- for tests ----------------------------------------------------------------
// Checks the storage invariants; on a violation returns false and describes it.
bool string_storage_check(std::string* problem);
// The tables made again with the given heap size and list capacity (string_storage_reset
// re-makes the segment strings after it).
void string_tables_remake(size_t heap_bytes, uint32_t list_capacity);
// Descriptors handed out of the current chunk, chunks allocated, free-stack depth and room.
uint32_t descriptor_chunk_used();
uint32_t descriptor_chunk_count();
uint32_t descriptor_free_count();
uint32_t descriptor_free_capacity();
