// Moving the raw bytes of a variable to and from a file position.
#pragma once

#include <cstdint>

struct value_reference {
    void* address;
    uint32_t byte_count;
};

void get_value(int32_t file_number, int64_t position, value_reference ref, bool position_given);
void put_value(int32_t file_number, int64_t position, value_reference ref, bool position_given);
