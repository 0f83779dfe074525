// File numbers and the native file layer: the table from file numbers to slots, the
// slot records with their parallel array of system handles and the free-slot stack,
// and the operations open, read, write, seek, position, size and close. These
// operations never raise runtime errors; they return 0 or a negative result code
// (runtime/platform/platform_files.h) that the file statements turn into errors.
// Transfers are unbuffered: each one is a single pass at the slot's position, and
// `position` mirrors the system's file position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/files/file_modes.h"
#include "runtime/platform/platform_files.h"
#include "runtime/values/rt_string.h"

struct file_slot {
    uint64_t slot_serial;  // stamped at each hand-out, so a reused slot can be told apart
    uint8_t in_use;
    uint8_t can_read;
    uint8_t can_write;
    uint8_t deny_read;
    uint8_t deny_write;
    int64_t position;  // 0-based byte position
    uint8_t at_eof;    // the last read ran past the end, or an input file starts with 26
    int32_t file_number;
    uint8_t mode;  // 1 random access, 2 binary, 3 input, 4 output (append is stored as 4)
    int64_t record_length;
    uint8_t* record_buffer;
    rt_string** field_strings;  // bound by the record-field facility (unused here)
    int32_t field_count;
    int64_t output_column;  // 1-based column of the next character of text output
    uint8_t serial_port;    // always 0: serial ports are not provided by this layer
    uint8_t screen_device;  // the slot stands for "SCRN:" and has no system handle
};

// file_table[n] = slot index of file number n, or -1 (entry 0 unused).
extern int32_t* file_table;
extern int32_t file_table_size;
// The slot records, and one system handle (descriptor, -1 = none) per record.
extern file_slot* file_slots;
extern int32_t* file_handles;
extern int32_t file_slot_count;
// Released slot indices, reused (last released first) before the arrays grow.
extern int32_t* free_slot_stack;
extern int32_t free_slot_count;
extern uint64_t next_slot_serial;

// -2 below 1; 1 when bound; 0 when free (grows the table up to n).
int32_t file_number_state(int32_t file_number);
// 1 when bound, 0 otherwise; never grows the table.
int32_t file_number_bound(int32_t file_number);
void bind_file_number(int32_t file_number, int32_t slot);
void unbind_file_number(int32_t file_number);
int32_t free_file_number();
int32_t take_file_slot();
int32_t release_file_slot(int32_t slot);
// The slot record of a bound number (nullptr when not bound).
file_slot* slot_of_number(int32_t file_number);

// access: access_read | access_write; deny: deny_read_bit | deny_write_bit;
// creation: 0 must exist, 1 open or create, 2 open or create then empty,
// 3 open or create, falling back to read only and then write only.
int32_t native_open(rt_string* name, int32_t access, int32_t deny, int32_t creation);
int32_t native_close(int32_t slot);
// position -1 = the current position.
int32_t native_read(int32_t slot, int64_t position, void* buffer, int64_t count);
int64_t last_read_count();
int32_t native_write(int32_t slot, int64_t position, const void* buffer, int64_t count);
int32_t native_seek(int32_t slot, int64_t position);
int64_t native_position(int32_t slot);
int64_t native_size(int32_t slot);
int32_t native_at_end(int32_t slot);
int32_t native_eof_flag(int32_t slot);

// Closes every bound file, whatever error is pending (the stop sequence and exits).
void close_all_files();
