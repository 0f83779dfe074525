// Opening files in their five modes, closing them, and deleting files by pattern.
#include "runtime/files/file_open.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/control/error_numbers.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/files/file_table.h"
#include "runtime/platform/platform_files.h"

namespace {

// Gate of open_file, close_file and delete_files: while an error number is pending they return
// without touching a file. close_all_files has no such gate, so it still works then.
bool error_pending() {
    return pending_error.load() != 0;
}

// Maps a negative result of native_open to an error number. A code without a case of its own, such
// as native_io_fault, becomes err_file_not_found.
int open_error_number(int32_t code) {
    switch (code) {
        case native_not_found:
            return err_file_not_found;
        case native_path_not_found:
            return err_path_not_found;
        case native_denied:
            return err_permission_denied;
        case native_device_unavailable:
            return err_device_unavailable;
        case native_bad_device_name:
            return err_bad_file_name;
        default:
            return err_file_not_found;
    }
}

// An error after the number was bound: close again so the number stays free.
void undo_open(int32_t slot, int error_number) {
    // native_close finds the number through the slot's file_number, so this works only after
    // bind_file_number has run.
    native_close(slot);
    runtime_error(error_number);
}

// Matches the whole name, not a part of it. With "*.bas" and "a.b.bas", the '*' first takes
// nothing, then "a", then "a." and finally "a.b", after which ".bas" fits the rest.
bool match_here(const char* p, const char* n) {
    // Iterative '*' matching with one back-track point.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n != 0) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p != 0 && (*p == '?' || *p == *n)) {
            ++p;
            ++n;
        } else if (star != nullptr) {
            // Lets the latest '*' take one more character and tries the pattern after it again.
            // Going back to an earlier '*' is never needed, since the latest one can absorb
            // whatever the earlier one could.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    // The name is used up, so anything left in the pattern except '*' needs a character that is
    // not there: "ab?" does not match "ab".
    return *p == 0;
}

}  // namespace

bool file_pattern_matches(const char* pattern, const char* name) {
    if (match_here(pattern, name)) return true;
    size_t length = std::strlen(pattern);
    // "data.*" is tried again as "data", so it also finds the file named just "data".
    if (length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*') {
        std::string stem(pattern, length - 2);
        return match_here(stem.c_str(), name);
    }
    return false;
}

void open_file(rt_string* name, int32_t mode, int32_t access, int32_t lock, int32_t file_number,
               int64_t record_length, bool record_length_given) {
    if (error_pending()) return;
    if (mode == 0) mode = 1;
    // -1 counts as "not given" and later selects the default length; 0 and other negative lengths
    // are refused.
    if (record_length_given && !(record_length > 0 || record_length == -1)) {
        runtime_error(err_illegal_function_call);
        return;
    }
    // Besides testing the number this grows file_table up to it, so bind_file_number below needs
    // no allocation after the file is open.
    int32_t state = file_number_state(file_number);
    if (state == -2) {
        runtime_error(err_bad_file_name_or_number);
        return;
    }
    if (state == 1) {
        runtime_error(err_file_already_open);
        return;
    }
    // Out-of-range arguments are refused before anything is touched.
    if (mode < 1 || mode > 5 || access < 0 || access > 3 || lock < 0 || lock > 4) {
        runtime_error(err_illegal_function_call);
        return;
    }

    // wanted holds access bits, creation the code native_open takes: input must find an existing
    // file, output empties it, append keeps its contents.
    int32_t wanted = 0, creation = 0;
    switch (mode) {
        case 1:  // random access
        case 2:  // binary
            wanted = access_read | access_write;
            creation = 3;
            break;
        case 3:  // input
            wanted = access_read;
            creation = 0;
            break;
        case 4:  // output
            wanted = access_write;
            creation = 2;
            break;
        default:  // append
            wanted = access_write;
            creation = 1;
            break;
    }
    if (access != 0) {
        // The argument is not a bit mask like wanted: 1 asks for both directions, 2 for reading
        // and 3 for writing.
        wanted = access == 1 ? (access_read | access_write) : access == 2 ? access_read : access_write;
        if (creation == 3) creation = 1;  // an explicit access has no fallback
    }
    // Lock 0 and 1 deny nothing to others.
    int32_t deny = 0;
    if (lock == 2) deny = deny_read_bit | deny_write_bit;
    if (lock == 3) deny = deny_read_bit;
    if (lock == 4) deny = deny_write_bit;

    int32_t slot = native_open(name, wanted, deny, creation);
    if (slot < 0) {
        runtime_error(open_error_number(slot));
        return;
    }
    bind_file_number(file_number, slot);
    // Append differs from output only while opening, so 5 is not kept in the slot.
    file_slots[slot].mode = static_cast<uint8_t>(mode == 5 ? file_mode_output : mode);
    file_slots[slot].output_column = 1;

    if (mode == file_mode_random) {
        int64_t length = (record_length_given && record_length != -1) ? record_length : 128;
        file_slots[slot].record_length = length;
        // Where size_t is narrower than 64 bits, the cast would cut a huge length down to a small
        // buffer; such a length takes the failure path instead.
        void* buffer = (static_cast<uint64_t>(length) <= SIZE_MAX)
                           ? std::calloc(1, static_cast<size_t>(length))
                           : nullptr;
        if (buffer == nullptr) {
            undo_open(slot, 7);  // a record that cannot be held in memory
            return;
        }
        file_slots[slot].record_buffer = static_cast<uint8_t*>(buffer);
    } else if (mode == 5) {
        // A "SCRN:" slot has no size and gives a negative code here, so it is not moved.
        int64_t size = native_size(slot);
        if (size > 0) native_seek(slot, size);
    } else if (mode == file_mode_input) {
        // An empty file has no first byte to test; the read below would report its end as an error
        // and refuse the open.
        if (native_size(slot) == 0) return;
        uint8_t first = 0;
        int32_t r = native_read(slot, -1, &first, 1);
        if (r == native_denied) {
            undo_open(slot, 70);
            return;
        }
        if (r != 0) {
            undo_open(slot, 75);
            return;
        }
        // Set after the read, because a full read clears at_eof; the seek back to the start leaves
        // the flag alone.
        if (first == 26) file_slots[slot].at_eof = 1;
        native_seek(slot, 0);
    }
}

void close_file(int32_t file_number, bool one) {
    if (error_pending()) return;
    if (!one) {
        close_all_files();
        return;
    }
    // Closing a number that is not bound does nothing and raises no error.
    if (file_number_bound(file_number)) native_close(file_table[file_number]);
}

// Deletes the matching files of one directory; wildcards in the directory part are not expanded.
// The first failing delete stops the run, and files deleted before it stay deleted.
void delete_files(rt_string* pattern) {
    if (error_pending()) return;
    std::string text;
    if (pattern != nullptr && pattern->data != nullptr && pattern->length > 0)
        text.assign(reinterpret_cast<const char*>(pattern->data), static_cast<size_t>(pattern->length));
    text.resize(std::strlen(text.c_str()));
    for (char& c : text)
        if (c == '\\') c = '/';
    // "sub/a*.txt" splits into "sub/" and "a*.txt". The slash stays with the directory so that an
    // entry's name can simply be appended.
    size_t cut = text.find_last_of('/');
    std::string directory = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    std::string name_pattern = cut == std::string::npos ? text : text.substr(cut + 1);

    std::vector<platform_dir_entry> entries;
    if (platform_list_directory(directory.c_str(), &entries) != 0) {
        runtime_error(err_file_not_found);
        return;
    }
    bool matched = false;
    int deleted = 0;
    for (const platform_dir_entry& entry : entries) {
        if (!file_pattern_matches(name_pattern.c_str(), entry.name.c_str())) continue;
        matched = true;
        if (entry.is_directory) continue;
        std::string path = directory + entry.name;
        int32_t r = platform_file_delete(path.c_str());
        if (r == native_denied) {
            runtime_error(err_file_already_open);
            return;
        }
        if (r != 0) {
            runtime_error(err_file_not_found);
            return;
        }
        ++deleted;
    }
    // A pattern that matches only directories also ends here, as nothing was deleted.
    if (!matched || deleted == 0) runtime_error(err_file_not_found);
}

void files_startup() {
    platform_files_startup();
    close_all_files_hook = close_all_files;
}
