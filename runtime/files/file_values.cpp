// Moving a variable's raw bytes to and from a file opened in binary or random-access
// mode, at a 1-based position (bytes, or records of record_length) or the current one.
#include "runtime/files/file_values.h"

#include <cstdint>

#include "runtime/control/error_numbers.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/files/file_table.h"

namespace {

// Used only for results already known to be failures; reaching the end of the file while reading
// is not among them.
int transfer_error_number(int32_t code) {
    switch (code) {
        case native_bad_slot:
            return err_invalid_handle;
        case native_no_access:
            return err_bad_file_mode;
        case native_bad_argument:
            return err_illegal_function_call;
        case native_denied:
            return err_permission_denied;
        default:
            return err_path_file_access;  // a short write, a fault, anything else
    }
}

// Shared path of get_value and put_value: checks the mode and direction, turns the 1-based
// position into a byte offset, moves the bytes, and in random access leaves the file at the start
// of the next record.
void transfer_value(int32_t file_number, int64_t position, value_reference ref, bool position_given,
                    bool writing) {
    if (pending_error.load() != 0) return;
    if (!file_number_bound(file_number)) {
        runtime_error(err_bad_file_name_or_number);
        return;
    }
    int32_t slot = file_table[file_number];
    const file_slot& s = file_slots[slot];
    if (s.mode > file_mode_binary) {
        runtime_error(err_bad_file_mode);
        return;
    }
    // Tested here although native_read and native_write test it too: their native_no_access would
    // be raised as err_bad_file_mode instead.
    if (writing ? !s.can_write : !s.can_read) {
        runtime_error(err_path_file_access);
        return;
    }
    int64_t count = ref.byte_count;
    int64_t record_length = s.record_length;
    bool random = s.mode == file_mode_random;
    // -1 makes the transfer start at the current position. A given position is at least 1, so its
    // offset is never below 0.
    int64_t offset = -1;
    if (random) {
        // A variable may be shorter than the record but not longer, or it would run into the next
        // one.
        if (count > record_length) {
            runtime_error(err_bad_record_length);
            return;
        }
        if (position_given) {
            // A record number whose byte offset cannot be represented is no valid record.
            if (position < 1 || position - 1 > INT64_MAX / record_length) {
                runtime_error(err_bad_record_number);
                return;
            }
            // With records of 128 bytes, record 3 starts at offset 256.
            offset = (position - 1) * record_length;
        }
    } else if (position_given) {
        if (position < 1) {
            runtime_error(err_bad_record_number);
            return;
        }
        offset = position - 1;
    }

    int32_t r = writing ? native_write(slot, offset, ref.address, count)
                        : native_read(slot, offset, ref.address, count);
    // A read that meets the end of the file succeeds: native_read has filled the missing bytes of
    // the variable with zeros.
    bool failed = writing ? r != native_ok : (r != native_ok && r != native_end_of_file);
    if (failed) {
        runtime_error(transfer_error_number(r));
        return;
    }
    // A variable as long as the record already ends at the next one, and after the end of the file
    // the position stays where the data stopped.
    if (!random || r == native_end_of_file || count >= record_length) return;
    // Skip the rest of the record (never written: only the variable's bytes are).
    int64_t base = position_given ? offset : native_position(slot) - count;
    // Writing 100 bytes to record 3 of length 128 ends at 356; the seek goes to 256 + 128 = 384.
    // The first test keeps that sum from overflowing.
    if (base > INT64_MAX - record_length || native_seek(slot, base + record_length) != 0)
        runtime_error(err_bad_file_mode);
}

// Passes position on unchanged, as it is already a 0-based offset or -1. Unlike transfer_value it
// accepts files opened for input or output and skips no record remainder.
void transfer_raw(int32_t file_number, int32_t position, void* buffer, uint32_t byte_count, bool writing) {
    if (pending_error.load() != 0) return;
    if (!file_number_bound(file_number)) {
        runtime_error(err_bad_file_name_or_number);
        return;
    }
    int32_t slot = file_table[file_number];
    if (writing ? !file_slots[slot].can_write : !file_slots[slot].can_read) {
        runtime_error(err_path_file_access);
        return;
    }
    int32_t r = writing ? native_write(slot, position, buffer, byte_count)
                        : native_read(slot, position, buffer, byte_count);
    bool failed = writing ? r != native_ok : (r != native_ok && r != native_end_of_file);
    if (failed) runtime_error(transfer_error_number(r));
}

}  // namespace

void get_value(int32_t file_number, int64_t position, value_reference ref, bool position_given) {
    transfer_value(file_number, position, ref, position_given, false);
}

void put_value(int32_t file_number, int64_t position, value_reference ref, bool position_given) {
    transfer_value(file_number, position, ref, position_given, true);
}

void read_raw_bytes(int32_t file_number, int32_t position, void* buffer, uint32_t byte_count) {
    transfer_raw(file_number, position, buffer, byte_count, false);
}

void write_raw_bytes(int32_t file_number, int32_t position, const void* buffer, uint32_t byte_count) {
    // The cast only fits the shared signature: with writing set, the buffer goes to native_write,
    // which takes it as const.
    transfer_raw(file_number, position, const_cast<void*>(buffer), byte_count, true);
}
