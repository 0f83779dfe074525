// The string descriptor and the start sizes of the storage behind it: shared by the
// string interface (rt_string.h) and the storage (string_storage.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct rt_string;
struct string_field_binding;

struct rt_string {
    uint8_t* data;
    int32_t length;
    uint8_t in_segment;
    uint8_t* segment_descriptor;
    uint32_t segment_descriptor_offset;
    uint32_t list_index;
    uint8_t temporary;
    uint32_t temp_index;
    uint8_t fixed_length;
    uint8_t read_only;
    string_field_binding* field_link;
};

constexpr size_t string_heap_start_size = 1048576;
constexpr uint32_t string_list_start_capacity = 65535;
