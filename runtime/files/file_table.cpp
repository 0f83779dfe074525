// File numbers, slot records and the native operations over the platform file calls.
#include "runtime/files/file_table.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/control/error_numbers.h"
#include "runtime/control/runtime_error.h"
#include "runtime/platform/platform.h"

// Entry 0 exists but is unused, so the allocation holds file_table_size + 1 entries; the size is
// the highest usable number.
int32_t* file_table = nullptr;
int32_t file_table_size = 0;
file_slot* file_slots = nullptr;
int32_t* file_handles = nullptr;
int32_t file_slot_count = 0;
int32_t* free_slot_stack = nullptr;
int32_t free_slot_count = 0;
// Starts at 1, so a serial of 0 is never handed out at first use.
uint64_t next_slot_serial = 1;

namespace {

// Growing a table of the file layer failed: a critical error, the program ends.
constexpr int out_of_file_memory = err_out_of_memory_files;

// Entries allocated for free_slot_stack, as opposed to free_slot_count, the entries in use.
int32_t free_slot_capacity = 0;
// Byte count of the latest native_read, shared by all slots: fetch it with last_read_count before
// the next read.
int64_t last_read = 0;
// Zero-terminated copy of the name being opened; kept between calls.
std::string scratch_name;

// A "SCRN:" slot never gets in_use, so either flag makes a slot live. Slots on the free stack have
// both cleared, which is how a stale index is refused.
bool valid_slot(int32_t slot) {
    return slot >= 0 && slot < file_slot_count && (file_slots[slot].in_use || file_slots[slot].screen_device);
}

// The free-slot stack always has room for every slot: it grows (by one entry) when the
// slot array does, never when a slot is given back. So closing files allocates
// nothing and cannot fail, also not while the program ends after an allocation
// failure (which closes all files).
bool reserve_free_slots(int32_t slots) {
    if (free_slot_capacity >= slots) return true;
    // On failure the old stack stays allocated and in place, so slots can still be released.
    void* grown = platform.reallocate(free_slot_stack, sizeof(int32_t) * static_cast<size_t>(slots));
    if (grown == nullptr) return false;
    free_slot_stack = static_cast<int32_t*>(grown);
    free_slot_capacity = slots;
    return true;
}

// Does no bounds check: it relies on take_file_slot having reserved an entry for each slot, and on
// callers never pushing a slot twice.
void push_free_slot(int32_t slot) {
    free_slot_stack[free_slot_count++] = slot;
}

// Ignores the case of ASCII letters in text; prefix must be given in capitals.
bool starts_with_letters(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

// COM followed by a digit names a serial port: "COMn:" (n from 1) is well formed;
// anything else after the digits is a malformed device name. 0 = not a port name.
int32_t serial_port_name_code(const std::string& name) {
    if (!starts_with_letters(name, "COM") || name.size() < 4 || name[3] < '0' || name[3] > '9') return 0;
    size_t i = 3;
    int64_t port = 0;
    // The limit keeps port from overflowing. Digits left over after it stand where the ':' is
    // expected, so such a name is malformed.
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && port < 1000000)
        port = port * 10 + (name[i++] - '0');
    if (i < name.size() && name[i] == ':' && port >= 1)
        return native_device_unavailable;  // no serial ports here
    return native_bad_device_name;
}

}  // namespace

// A number above the table size is free by definition, but the table is grown before saying so.
// Asking for 3 on an empty table allocates entries 0 to 3; asking for 5 later adds 4 and 5.
int32_t file_number_state(int32_t file_number) {
    if (file_number < 1) return -2;
    if (file_number <= file_table_size) return file_table[file_number] != -1 ? 1 : 0;
    void* grown = platform.reallocate(file_table, sizeof(int32_t) * (static_cast<size_t>(file_number) + 1));
    if (grown == nullptr) {
        runtime_error(out_of_file_memory);
        return -2;
    }
    file_table = static_cast<int32_t*>(grown);
    // Fills only the new entries with -1. The first growth starts at 0 so that the unused entry is
    // set too.
    for (int32_t n = file_table_size == 0 ? 0 : file_table_size + 1; n <= file_number; ++n)
        file_table[n] = -1;
    file_table_size = file_number;
    return 0;
}

int32_t file_number_bound(int32_t file_number) {
    return file_number >= 1 && file_number <= file_table_size && file_table[file_number] != -1 ? 1 : 0;
}

// Links both ways: the number leads to the slot, and the slot's file_number lets release_file_slot
// clear the table entry. An existing binding is overwritten without closing its slot, so callers
// test the number first.
void bind_file_number(int32_t file_number, int32_t slot) {
    if (file_number_state(file_number) < 0) return;
    file_table[file_number] = slot;
    file_slots[slot].file_number = file_number;
}

// Clears the table side only; release_file_slot resets the slot's own file_number.
void unbind_file_number(int32_t file_number) {
    if (file_number >= 1 && file_number <= file_table_size) file_table[file_number] = -1;
}

// Returns the lowest free number without reserving it: a second call gives the same answer until
// the number is bound. With 1 to 3 bound and a table of size 3 it returns 4.
int32_t free_file_number() {
    for (int32_t n = 1; n <= file_table_size; ++n)
        if (file_table[n] == -1) return n;
    return file_table_size + 1;
}

// The pointer goes into file_slots, which may move when take_file_slot grows it, so do not keep it
// across an open.
file_slot* slot_of_number(int32_t file_number) {
    if (!file_number_bound(file_number)) return nullptr;
    return &file_slots[file_table[file_number]];
}

// Hands out a cleared slot that is not live yet: the caller must set in_use or screen_device, or
// push it back itself.
int32_t take_file_slot() {
    int32_t slot;
    if (free_slot_count > 0) {
        slot = free_slot_stack[--free_slot_count];
    } else {
        size_t n = static_cast<size_t>(file_slot_count) + 1;
        void* slots = platform.reallocate(file_slots, sizeof(file_slot) * n);
        if (slots == nullptr) {
            runtime_error(out_of_file_memory);
            return native_io_fault;
        }
        // Stored at once, since reallocation may have freed the old block. file_slot_count rises
        // only after all three arrays have grown, so after a failure the larger blocks merely hold
        // a spare entry.
        file_slots = static_cast<file_slot*>(slots);
        void* handles = platform.reallocate(file_handles, sizeof(int32_t) * n);
        if (handles == nullptr || !reserve_free_slots(static_cast<int32_t>(n))) {
            // The handles may have moved although the stack could not grow; the new address must
            // be kept here as well.
            if (handles != nullptr) file_handles = static_cast<int32_t*>(handles);
            runtime_error(out_of_file_memory);
            return native_io_fault;
        }
        file_handles = static_cast<int32_t*>(handles);
        slot = file_slot_count++;
    }
    std::memset(&file_slots[slot], 0, sizeof(file_slot));
    file_handles[slot] = -1;  // descriptor 0 is a real one here: -1 means none
    file_slots[slot].slot_serial = next_slot_serial++;
    return slot;
}

// Returns the slot to the stack and frees its number. It does not close the system handle or free
// buffers; native_close does that.
int32_t release_file_slot(int32_t slot) {
    if (!valid_slot(slot)) return native_bad_slot;
    push_free_slot(slot);
    file_slot& s = file_slots[slot];
    s.in_use = 0;
    // Cleared too, so a released screen slot cannot be released (and stacked) twice.
    s.screen_device = 0;
    if (s.file_number != 0) unbind_file_number(s.file_number);
    s.file_number = 0;
    return native_ok;
}

// Returns a slot index, or a negative code with the slot given back. The caller still has to bind
// a file number to the slot.
int32_t native_open(rt_string* name, int32_t access, int32_t deny, int32_t creation) {
    if (name != nullptr && name->data != nullptr && name->length > 0)
        scratch_name.assign(reinterpret_cast<const char*>(name->data), static_cast<size_t>(name->length));
    else
        scratch_name.clear();
    // The system takes the name as a zero-terminated text: it ends at the first zero byte.
    scratch_name.resize(std::strlen(scratch_name.c_str()));

    int32_t slot = take_file_slot();
    if (slot < 0) return slot;
    file_slot& s = file_slots[slot];
    // Only the start of the name is compared, in either case. Both can_read and can_write stay 0
    // for this slot, so native_read and native_write refuse it with native_no_access.
    if (starts_with_letters(scratch_name, "SCRN:")) {
        s.screen_device = 1;
        return slot;
    }
    s.can_read = (access & access_read) ? 1 : 0;
    s.can_write = (access & access_write) ? 1 : 0;
    s.deny_read = (deny & deny_read_bit) ? 1 : 0;
    s.deny_write = (deny & deny_write_bit) ? 1 : 0;
    s.position = 0;

    int32_t port_code = serial_port_name_code(scratch_name);
    if (port_code != 0) {
        // release_file_slot would refuse this slot, since neither live flag is set yet.
        push_free_slot(slot);
        return port_code;
    }

    for (char& c : scratch_name)
        if (c == '\\') c = '/';
    const char* path = scratch_name.c_str();
    bool deny_r = s.deny_read != 0, deny_w = s.deny_write != 0;
    int32_t fd = platform_file_open(path, s.can_read, s.can_write, deny_r, deny_w, creation);
    // Tries both directions, then reading, then writing, and records in can_read and can_write
    // what was really granted. If all three fail, the code of the last try is returned.
    if (fd < 0 && creation == 3) {
        fd = platform_file_open(path, true, false, deny_r, deny_w, creation);
        if (fd >= 0) {
            s.can_read = 1;
            s.can_write = 0;
        } else {
            fd = platform_file_open(path, false, true, deny_r, deny_w, creation);
            if (fd >= 0) {
                s.can_read = 0;
                s.can_write = 1;
            }
        }
    }
    if (fd < 0) {
        push_free_slot(slot);  // never marked in_use: back on the stack directly
        return fd;
    }
    file_handles[slot] = fd;
    s.in_use = 1;
    return slot;
}

// Works on the slot after releasing it, which holds because nothing here takes a slot in between
// and the record is cleared only at the next hand-out.
int32_t native_close(int32_t slot) {
    if (!valid_slot(slot)) return native_bad_slot;
    bool screen = file_slots[slot].screen_device != 0;
    int32_t r = release_file_slot(slot);
    if (r != 0) return r;
    if (screen) return native_ok;
    file_slot& s = file_slots[slot];
    std::free(s.record_buffer);
    s.record_buffer = nullptr;
    std::free(s.field_strings);
    s.field_strings = nullptr;
    s.field_count = 0;
    platform_file_close(file_handles[slot]);
    file_handles[slot] = -1;
    return native_ok;
}

// Position changes only after the system has moved, so a failed seek leaves it as it was. at_eof
// is not touched.
int32_t native_seek(int32_t slot, int64_t position) {
    if (!valid_slot(slot)) return native_bad_slot;
    if (position < 0) return native_bad_argument;
    if (file_slots[slot].screen_device) return native_no_access;
    if (platform_file_seek(file_handles[slot], position) != 0) return native_no_access;
    file_slots[slot].position = position;
    return native_ok;
}

// Reading 10 bytes with 4 left stores the 4, fills the other 6 with zeros, sets at_eof and returns
// native_end_of_file, with last_read at 4.
int32_t native_read(int32_t slot, int64_t position, void* buffer, int64_t count) {
    if (!valid_slot(slot)) return native_bad_slot;
    if (!file_slots[slot].can_read) return native_no_access;
    if (count < 0) return native_bad_argument;
    // Reset after the checks above, so a call they refuse leaves the previous count standing.
    last_read = 0;
    if (position != -1) {
        int32_t r = native_seek(slot, position);
        if (r != 0) return r;
    }
    uint64_t got = 0;
    int32_t r = platform_file_read(file_handles[slot], buffer, static_cast<uint64_t>(count), &got);
    file_slot& s = file_slots[slot];
    s.position += static_cast<int64_t>(got);
    last_read = static_cast<int64_t>(got);
    // A system error returns before the zero fill: bytes already read are counted in position, and
    // at_eof keeps its old value.
    if (r != 0) return r;
    if (got < static_cast<uint64_t>(count)) {
        std::memset(static_cast<uint8_t*>(buffer) + got, 0,
                    static_cast<size_t>(static_cast<uint64_t>(count) - got));
        s.at_eof = 1;
        return native_end_of_file;
    }
    s.at_eof = 0;
    return native_ok;
}

int64_t last_read_count() {
    return last_read;
}

// Advances position by the bytes that went out, also when fewer than count were written, so it
// stays in step with the system.
int32_t native_write(int32_t slot, int64_t position, const void* buffer, int64_t count) {
    if (!valid_slot(slot)) return native_bad_slot;
    if (!file_slots[slot].can_write) return native_no_access;
    if (count < 0) return native_bad_argument;
    if (position != -1) {
        int32_t r = native_seek(slot, position);
        if (r != 0) return r;
    }
    uint64_t put = 0;
    int32_t r = platform_file_write(file_handles[slot], buffer, static_cast<uint64_t>(count), &put);
    file_slots[slot].position += static_cast<int64_t>(put);
    // A failure after part of the bytes went out is reported as the short write it is.
    if (r != 0 && put == 0) return r;
    if (put < static_cast<uint64_t>(count)) return native_short_write;
    return native_ok;
}

// Results from 0 up are positions; a negative result is a code. The same holds for native_size.
int64_t native_position(int32_t slot) {
    if (!valid_slot(slot)) return native_bad_slot;
    return file_slots[slot].position;
}

int64_t native_size(int32_t slot) {
    if (!valid_slot(slot)) return native_bad_slot;
    if (file_slots[slot].screen_device) return native_bad_argument;
    int64_t size = platform_file_size(file_handles[slot]);
    if (size < 0) return native_no_access;
    return size;
}

// Compares the position with the present size, so it answers 1 before any read has failed and for
// an empty file. native_eof_flag instead reports what was noted at the last read or at opening.
int32_t native_at_end(int32_t slot) {
    if (!valid_slot(slot)) return native_bad_slot;
    int64_t size = native_size(slot);
    if (size < 0) return static_cast<int32_t>(size);
    return file_slots[slot].position >= size ? 1 : 0;
}

int32_t native_eof_flag(int32_t slot) {
    if (!valid_slot(slot)) return native_bad_slot;
    return file_slots[slot].at_eof;
}

// native_close resets each entry to -1 by way of release_file_slot and never resizes the table, so
// the loop can close while it walks.
void close_all_files() {
    for (int32_t n = 1; n <= file_table_size; ++n)
        if (file_table[n] != -1) native_close(file_table[n]);
}
