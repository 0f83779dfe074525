// Runtime strings: pooled descriptors over bytes in the string heap, the string
// segment of low memory, constant text, or caller-owned storage; temporaries are
// registered in the temp list and released after each statement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/values/string_record.h"

rt_string* string_new(uint32_t length, bool temporary);
rt_string* string_segment_new(uint32_t length, bool temporary);
rt_string* string_from_literal(const char* text, uint32_t length);
rt_string* string_from_c_string(const char* text);
rt_string* string_over_buffer(uint8_t* buffer, uint32_t length, bool temporary);
void string_release(rt_string* s);
uint32_t temp_mark();
// releases every live temporary above `mark`; returns `value` unchanged
int32_t release_temporaries(uint32_t mark, int32_t value = 0);

// Start-up: place the segment at 0x500 of low memory, lower its top by 8 and make the
// two permanent segment strings below.
void strings_startup();
extern rt_string* empty_string;      // printed with a line end to end a line
extern rt_string* one_space_string;  // " "

// ---- for tests ----------------------------------------------------------------
// Throws everything away and starts again with the given heap size and list capacity
// (segment re-made as at start-up). Every descriptor handed out before is invalid.
void string_storage_reset(size_t heap_bytes = string_heap_start_size,
                          uint32_t list_capacity = string_list_start_capacity);
