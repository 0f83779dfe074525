// Moving the raw bytes of a variable to and from a file position.
#pragma once

#include <cstdint>

struct value_reference {
    void* address;
    uint32_t byte_count;
};

void get_value(int32_t file_number, int64_t position, value_reference ref, bool position_given);
void put_value(int32_t file_number, int64_t position, value_reference ref, bool position_given);

// Raw transfers of `byte_count` bytes without a mode check (they carry saved state
// from one program to the next). position: 0-based byte offset, or -1 for the
// current position. Errors as get_value / put_value; a direction the file was not
// opened for raises 75.
void read_raw_bytes(int32_t file_number, int32_t position, void* buffer, uint32_t byte_count);
void write_raw_bytes(int32_t file_number, int32_t position, const void* buffer, uint32_t byte_count);
